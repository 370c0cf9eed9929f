/*
 * Shows a run's progress without writing every text. SetProgress offers each text to the pacer,
 * which either lets it through to Show or holds it as the single pending one. Finish then shows
 * what is still held, corrects the last count if asked, and closes the line.
 */
#include "app/progress.h"

namespace tally::cli {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;
}  // namespace

ProgressPacer::ProgressPacer(std::chrono::milliseconds interval, TimeSource clock)
    : interval_(interval), clock_(std::move(clock)) {}

bool ProgressPacer::Offer(const std::string& text, std::int64_t done, std::int64_t total) {
  const auto now = clock_();
  // The first text passes whatever the clock reads. A later one held back replaces the one held
  // before it, so only the newest is kept.
  if (shown_any_ && now - last_ < interval_) {
    pending_ = Text{text, done, total};
    return false;
  }
  last_ = now;
  shown_any_ = true;
  // A text held earlier is now out of date; left in place, Finish would show it after this newer
  // one.
  pending_.reset();
  return true;
}

std::optional<ProgressPacer::Text> ProgressPacer::TakePending() {
  std::optional<Text> t = std::move(pending_);
  pending_.reset();
  if (t) last_ = clock_();
  return t;
}

TerminalProgress::TerminalProgress(std::FILE* out, bool terminal, TimeSource clock)
    : out_(out), terminal_(terminal), pacer_(kInterval, std::move(clock)) {}

// Harmless after an explicit Finish: nothing is pending and the line is closed, so it only
// flushes.
TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::SetProgress(const std::string& text, std::int64_t done, std::int64_t total) {
  if (pacer_.Offer(text, done, total)) Show(text, done, total);
}

void TerminalProgress::Finish(bool all_done) {
  if (const auto t = pacer_.TakePending()) Show(t->text, t->done, t->total);
  const std::string counted = " " + std::to_string(last_.done) + " of " + std::to_string(last_.total);
  // With done 11 and total 12, "Record 11 of 12" becomes "Record 12 of 12". A text that does not
  // end in exactly these counts is left alone.
  if (all_done && last_.done < last_.total && last_.text.ends_with(counted)) {
    const std::string text = last_.text.substr(0, last_.text.size() - counted.size()) + " " +
                             std::to_string(last_.total) + " of " + std::to_string(last_.total);
    Show(text, last_.total, last_.total);
  }
  if (line_open_) {
    std::fputc('\n', out_);
    line_open_ = false;
  }
  std::fflush(out_);
}

void TerminalProgress::Show(const std::string& text, std::int64_t done, std::int64_t total) {
  last_ = {text, done, total};
  if (!terminal_) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    return;
  }
  std::string bar;
  if (total > 0) {
    // Multiplying before dividing keeps the fraction: 11 of 12 gives 264 / 12 = 22 of 24 marks.
    // The cap on done keeps the count of dots from going negative.
    const auto filled = static_cast<int>(std::min<std::int64_t>(done, total) * kBarWidth / total);
    bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  }
  // Carriage return, the line, then clear what a longer earlier line left.
  std::fprintf(out_, "\r%s%s\x1b[K", bar.c_str(), text.c_str());
  std::fflush(out_);
  line_open_ = true;
}

}  // namespace tally::cli
