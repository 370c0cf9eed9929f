// The installed manual page and --version against the program itself: every
// command and every option that --help lists is in the manual page.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "exports/daybook/daybook_run.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::RunProgram;

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

TEST(Manual, NamesEveryCommandAndOptionThatHelpLists) {
  const std::string manual = test::ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "docs/tallyimport.1");
  const auto top = RunProgram({"--help"});
  ASSERT_EQ(top.status, 0);
  // "  masters     write Master.xml: ..."
  const auto commands = Matches(top.out, std::regex("\n  ([a-z]+) {2,}"));
  ASSERT_GE(commands.size(), 5u) << top.out;
  std::set<std::string> options = Matches(top.out, std::regex("(--[a-z-]+)"));
  for (const auto& command : commands) {
    EXPECT_NE(manual.find(".B tallyimport " + command + "\n"), std::string::npos)
        << command << " has no synopsis line";
    EXPECT_NE(manual.find(".B " + command + "\n"), std::string::npos) << command << " is not described";
    const auto help = RunProgram({command, "--help"});
    ASSERT_EQ(help.status, 0) << command;
    options.merge(Matches(help.out, std::regex("\n  (--[a-z-]+)")));
  }
  ASSERT_GE(options.size(), 10u);
  for (std::string option : options) {
    std::string roff;
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(manual.find(".BI " + roff + " ") != std::string::npos ||
                manual.find(".B " + roff + "\n") != std::string::npos)
        << option << " is not in the manual page";
  }
}

// The bash completion offers --only the words of the day-book kinds, in
// their order: a new kind is a row of kDayBookKinds and a word there.
TEST(Manual, TheCompletionOffersEveryKindsWord) {
  const std::string completion =
      test::ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "data/tallyimport.bash-completion");
  const std::regex kinds("local kinds=\"([a-z ]*)\"");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(completion, m, kinds));
  std::string words;
  for (const DayBookKind& k : kDayBookKinds) words += (words.empty() ? "" : " ") + std::string(k.word);
  EXPECT_EQ(m[1].str(), words);
}

TEST(Manual, VersionIsTheProjectsAndEndsWell) {
  const auto r = RunProgram({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tallyimport " TALLY_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tally
