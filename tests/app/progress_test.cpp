#include <cstdio>

#include <gtest/gtest.h>

#include "app/progress.h"

namespace tally::cli {
namespace {

struct Captured {
  Captured() : file(std::tmpfile()) {}
  ~Captured() { std::fclose(file); }
  std::string Text() {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    for (int c; (c = std::fgetc(file)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  std::FILE* file;
};

TEST(TerminalProgress, ThrottlesToTenTimesASecondAndShowsTheLastText) {
  Captured out;
  std::chrono::steady_clock::time_point now{};
  {
    TerminalProgress p(out.file, false, [&] { return now; });
    p.SetProgress("A 0 of 3", 0, 3);
    now += std::chrono::milliseconds(50);
    p.SetProgress("A 1 of 3", 1, 3);  // held back
    now += std::chrono::milliseconds(60);
    p.SetProgress("A 2 of 3", 2, 3);
    now += std::chrono::milliseconds(10);
    p.SetProgress("B 0 of 1", 0, 1);  // held back, shown at the end
    p.Finish();
  }
  EXPECT_EQ(out.Text(), "A 0 of 3\nA 2 of 3\nB 0 of 1\n");
}

// The window's label counts the record it is at; after a run that did them
// all, the last line says all were done. Not after a run that stopped.
TEST(TerminalProgress, TheLastLineOfARunThatEndedCountsAll) {
  const struct {
    bool all_done;
    std::string text, out;
  } cases[] = {
      {true, "Processing Items 11 of 12", "Processing Items 11 of 12\nProcessing Items 12 of 12\n"},
      {false, "Processing Items 11 of 12", "Processing Items 11 of 12\n"},
      {true, "Processing Items 12 of 12", "Processing Items 12 of 12\n"},
      {true, "Reading the items", "Reading the items\n"},
  };
  for (const auto& c : cases) {
    Captured out;
    std::chrono::steady_clock::time_point now{};
    TerminalProgress p(out.file, false, [&] { return now; });
    p.SetProgress("Processing Units 0 of 4", 0, 4);
    p.SetProgress(c.text, 11, 12);  // held back by the pace, shown at the end
    p.Finish(c.all_done);
    EXPECT_EQ(out.Text(), "Processing Units 0 of 4\n" + c.out) << c.text;
  }
}

TEST(TerminalProgress, OnATerminalRedrawsOneLineWithABar) {
  Captured out;
  std::chrono::steady_clock::time_point now{};
  TerminalProgress p(out.file, true, [&] { return now; });
  p.SetProgress("Processing Units 0 of 4", 0, 4);
  now += std::chrono::seconds(1);
  p.SetProgress("Processing Units 2 of 4", 2, 4);
  p.Finish();
  EXPECT_EQ(out.Text(),
            "\r[........................] Processing Units 0 of 4\x1b[K"
            "\r[############............] Processing Units 2 of 4\x1b[K\n");
}

}  // namespace
}  // namespace tally::cli
