#include <regex>

#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

TEST(CompaniesCommand, ListsWhatTallyHasOpen) {
  // With no company open the command fails with status 1 and writes only to the error stream;
  // otherwise it prints one name per line, in Tally's order and unescaped.
  const struct {
    std::vector<std::string> open;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 1, "", "tallyimport companies: Tally has no company open: open the company in Tally, then try again\n"},
      {{"Acme Traders"}, 0, "Acme Traders\n", ""},
      {{"Acme Traders", "Shah & Sons"}, 0, "Acme Traders\nShah & Sons\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<test::StandinCompany> companies;
    // The names are enough here, so masters and vouchers stay empty.
    for (const auto& name : c.open) companies.push_back({name, {}, {}});
    test::TallyStandin tally(companies);
    const auto r = RunProgram({"companies", "--url", tally.url()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The words of curl's that change from run to run: "after 0 ms".
std::string WithoutTimes(const std::string& text) {
  // Makes curl's message comparable word for word: "after 12 ms" becomes "after N ms".
  return std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms");
}

// Tally not running: the commands say what the windows say, then curl's own
// words; a URL without a port is Tally's 9000.
TEST(CompaniesCommand, TallyNotRunningIsToldAsTheWindowTellsIt) {
  test::ClosedPort closed;
  const std::string port = closed.url().substr(closed.url().rfind(':') + 1);
  const std::string advice = "The Tally server at " + closed.url() +
                             " cannot be reached. Is Tally running with its HTTP port " + port + " on?\n";
  // Holds N where curl puts its time, so it matches only text that has passed through
  // WithoutTimes.
  const std::string curl = "Couldn't connect to server (Failed to connect to 127.0.0.1 port " + port +
                           " after N ms: Couldn't connect to server)";
  auto r = RunProgram({"companies", "--url", closed.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(WithoutTimes(r.err), "tallyimport companies: " + advice + "(" + curl + ")\n");

  test::TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{"'Name'", "'Group'", "'Unit'"}, {"'Bolt'", "'Hardware'", "'Nos'"}});
  // Push wraps the same curl words in its own, naming row 2, the first row below the headings.
  r = RunProgram({"push", (dir / "items.xls").string(), "--url", closed.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(WithoutTimes(r.err), "tallyimport push: " + advice + "(Cannot send row 2 to the Tally server at " +
                                     closed.url() + ": " + curl + ")\n");

  // No port: 9000, whether Tally is there or not.
  r = RunProgram({"companies", "--url", "127.0.0.1"});
  EXPECT_TRUE(r.err.starts_with("tallyimport companies: The Tally server at http://127.0.0.1:9000 cannot be "
                                "reached. Is Tally running with its HTTP port 9000 on?\n") ||
              r.status == 0)
      << r.err;
}

TEST(PushCommand, NamesTheCompanyInEveryRequest) {
  test::TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{"'Name'", "'Group'", "'Unit'"}, {"'Bolt'", "'Hardware'", "'Nos'"}});
  // The company wanted is second, so a push that ignored --company and used the first would be
  // caught.
  test::TallyStandin tally({{"Acme", {}, {}}, {"Shah & Sons", {}, {}}});
  const auto r = RunProgram({"push", (dir / "items.xls").string(), "--url", tally.url(), "--company", "Shah & Sons"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const auto bodies = tally.Bodies();
  // The loop below would pass over an empty list without checking anything.
  ASSERT_FALSE(bodies.empty());
  for (const auto& body : bodies)
    EXPECT_NE(body.find("<SVCURRENTCOMPANY>Shah &amp; Sons</SVCURRENTCOMPANY>"), std::string::npos) << body;
  EXPECT_EQ(tally.Company("Shah & Sons").masters["STOCKITEM"].front(), "Bolt");
  // Not even a group or a unit that the item needs may have been created in the other company.
  EXPECT_TRUE(tally.Company("Acme").masters.empty());
}

}  // namespace
}  // namespace tally
