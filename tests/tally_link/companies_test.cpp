#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

TEST(CompaniesCommand, ListsWhatTallyHasOpen) {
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
    for (const auto& name : c.open) companies.push_back({name, {}, {}});
    test::TallyStandin tally(companies);
    const auto r = RunProgram({"companies", "--url", tally.url()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  test::ClosedPort closed;
  const auto r = RunProgram({"companies", "--url", closed.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot reach Tally at " + closed.url() + ": Couldn't connect"), std::string::npos) << r.err;
}

TEST(PushCommand, NamesTheCompanyInEveryRequest) {
  test::TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{"'Name'", "'Group'", "'Unit'"}, {"'Bolt'", "'Hardware'", "'Nos'"}});
  test::TallyStandin tally({{"Acme", {}, {}}, {"Shah & Sons", {}, {}}});
  const auto r = RunProgram({"push", (dir / "items.xls").string(), "--url", tally.url(), "--company", "Shah & Sons"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const auto bodies = tally.Bodies();
  ASSERT_FALSE(bodies.empty());
  for (const auto& body : bodies)
    EXPECT_NE(body.find("<SVCURRENTCOMPANY>Shah &amp; Sons</SVCURRENTCOMPANY>"), std::string::npos) << body;
  EXPECT_EQ(tally.Company("Shah & Sons").masters["STOCKITEM"].front(), "Bolt");
  EXPECT_TRUE(tally.Company("Acme").masters.empty());
}

}  // namespace
}  // namespace tally
