#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "exports/run_host.h"

namespace tally::cli {

// Lets progress texts through at most once an interval and keeps the last
// one held back, so that what shows them can show the last text in the end.
// A person reads a few changes a second; showing every record's text costs
// more than the record.
class ProgressPacer {
 public:
  using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
  struct Text {
    std::string text;
    std::int64_t done = 0, total = 0;
  };

  explicit ProgressPacer(std::chrono::milliseconds interval,
                         TimeSource clock = std::chrono::steady_clock::now);

  // True when the text is to be shown now (the first one, or one an interval
  // after the last shown); otherwise it is kept as the one pending.
  bool Offer(const std::string& text, std::int64_t done, std::int64_t total);
  // The text held back since the last one shown, once, to be shown now (the
  // interval starts again); then nothing.
  std::optional<Text> TakePending();
  std::chrono::milliseconds interval() const { return interval_; }

 private:
  std::chrono::milliseconds interval_;
  TimeSource clock_;
  std::chrono::steady_clock::time_point last_{};
  bool shown_any_ = false;
  std::optional<Text> pending_;
};

// The command line's run host: the progress texts go to standard error, on a
// terminal as one line redrawn in place with a bar, otherwise as plain lines;
// either way at most about ten times a second.
class TerminalProgress : public RunHost {
 public:
  using TimeSource = ProgressPacer::TimeSource;

  TerminalProgress(std::FILE* out, bool terminal, TimeSource clock = std::chrono::steady_clock::now);
  ~TerminalProgress() override;

  void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) override;
  void ProcessEvents() override {}

  // Shows the last text if the throttle held it back, and ends the line.
  // After a run that went through all its records, a last text that counts
  // "11 of 12" (the window's label counts the record it is at) is shown as
  // "12 of 12": the last line says that all were done.
  void Finish(bool all_done = false);

 private:
  void Show(const std::string& text, std::int64_t done, std::int64_t total);

  std::FILE* out_;
  bool terminal_;
  ProgressPacer pacer_;
  bool line_open_ = false;
  ProgressPacer::Text last_;  // the last text shown
};

}  // namespace tally::cli
