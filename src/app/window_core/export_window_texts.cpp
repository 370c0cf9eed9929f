/*
 * Builds the export window's caption and message boxes, and decides whether a close may go ahead
 * while a run is in progress. RequestClose records a Yes, and TakeStopRequest must be called at
 * the run's end to clear it.
 */
#include "app/window_core/export_window_texts.h"

namespace tally::window {

std::string ExportWindowCaption(const std::string& support_email) {
  return "DORV Tally Import Utility (" + support_email + ")";
}

BoxText CannotOpenBox(const Settings& settings, const OpenFailure& f) {
  return {"The database cannot be opened.\n\nTried: " + f.tried + "\n" + f.driver + "\n\n" + f.advice,
          ExportWindowCaption(settings.support_email), MessageIcon::kCritical, ""};
}

BoxText StopRunQuestion() {
  return {"A run is in progress. Stop it?\nThe previous file is kept.", "Run in Progress", MessageIcon::kWarning, ""};
}

BoxText RunFailedBox(const std::exception& e) { return {e.what(), "Not Done", MessageIcon::kCritical, ""}; }

BoxText DateWarningBox(const DateWarning& warning) {
  return {warning.Message(), warning.title, MessageIcon::kWarning, ""};
}

bool CloseDuringRun::RequestClose(const std::function<bool()>& running,
                                  const std::function<bool(const BoxText&)>& ask) {
  if (!running()) return true;
  // asking_ is raised before ask is called, since a second close can arrive while the question is
  // still open.
  if (asking_ || stop_requested_) return false;
  asking_ = true;
  const bool stop = ask(StopRunQuestion());
  asking_ = false;
  stop_requested_ = stop && running();  // a Yes after the run has ended stops nothing
  // Even after a Yes the window stays open for now.
  return false;
}

bool CloseDuringRun::TakeStopRequest() {
  const bool was = stop_requested_;
  stop_requested_ = false;
  return was;
}

}  // namespace tally::window
