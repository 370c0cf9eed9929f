/*
 * Words the push window's summary line and boxes from the settings and the report. PushEndBox
 * decides whether a box is due and joins the stopped text with the HTTP details.
 */
#include "app/window_core/push_window_texts.h"

#include "app/tally_options.h"
#include "platform/paths.h"

namespace tally::window {

std::string PushSendingText(const PushSettings& settings) {
  return "Sending the rows of " + platform::Utf8Name(settings.workbook) + " to " + settings.url + "...";
}

std::string PushWindowSummary(const PushSettings& settings, const PushReport& report) {
  std::string s = PushSummary(settings, report);
  // The failed rows follow after one space, which is left out when there are none.
  if (const std::string failed = FailedRowsText(report); !failed.empty()) s += " " + failed;
  return s;
}

std::string PushStoppedText(const PushSettings& settings, const PushReport& report) {
  std::string text;
  // The first case that fits wins, so an unreachable server is told as such even when
  // failure_words is filled. A full stop is added to failure_words, while failure is used as it
  // stands.
  if (report.unreachable) {
    text = cli::UnreachableTally(settings.url);
  } else if (!report.failure_words.empty()) {
    text = report.failure_words + ".";
  } else {
    text = report.failure;
  }
  return text + "\n\n" + PushWindowSummary(settings, report);
}

std::string PushStoppedDetails(const PushReport& report) {
  if (report.failure_cause.empty()) return {};
  return "The HTTP library said: " + report.failure_cause;
}

std::optional<BoxText> PushEndBox(const PushSettings& settings, const PushReport& report, bool closing) {
  if (report.complete() || report.stopped_on_request || closing) return std::nullopt;
  return BoxText{PushStoppedText(settings, report), kPushWindowCaption, MessageIcon::kCritical,
                 PushStoppedDetails(report)};
}

BoxText PushStopQuestion() {
  return {"Rows are being sent to Tally. Stop after the current row?\n"
          "The rows sent so far stay in Tally; the window closes once the current row is answered.",
          kPushWindowCaption, MessageIcon::kWarning, ""};
}

}  // namespace tally::window
