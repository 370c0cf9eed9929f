#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::Py;

// Rows 2 to 4 of the workbook go to Tally; the answer to one of them tells
// nothing. The row is sent once, the push stops there, and the words say
// that it was sent and that Tally may have taken it.
TEST(PushToTally, ARowWithNoAnswerIsSentOnceAndSaidToBeSent) {
  using Fault = test::TallyStandin::Fault;
  test::TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{Py("Name"), Py("Group"), Py("Unit")},
                                          {Py("Bolt"), Py("Hardware"), Py("Nos")},
                                          {Py("Nut"), Py("Hardware"), Py("Nos")},
                                          {Py("Washer"), Py("Hardware"), Py("Nos")}});
  const struct {
    Fault fault;
    std::size_t row;  // 2: the first request of the push; 3: one after it
    std::string out, err;  // URL for the stand-in's
  } cases[] = {
      {Fault::kCloseBeforeReply, 2,
       "The push stopped at row 2: it was sent but no answer was read, so Tally may have taken it; look in "
       "Tally before pushing it again. No row was sent before it.\n",
       "tallyimport push: Row 2 was sent to the Tally server at URL and got no answer: Server returned "
       "nothing (no headers, no data) (Empty reply from server)\n"},
      {Fault::kCloseBeforeReply, 3,
       "Row 2 \"Bolt\": created 1\n"
       "The push stopped at row 3: it was sent but no answer was read, so Tally may have taken it; look in "
       "Tally before pushing it again. 1 row sent to URL before it: 1 accepted, 0 failed.\n",
       "tallyimport push: Row 3 was sent to the Tally server at URL and got no answer: Server returned "
       "nothing (no headers, no data) (Empty reply from server)\n"},
      {Fault::kHugeReply, 3,
       "Row 2 \"Bolt\": created 1\n"
       "The push stopped at row 3: it was sent but no answer was read, so Tally may have taken it; look in "
       "Tally before pushing it again. 1 row sent to URL before it: 1 accepted, 0 failed.\n",
       "tallyimport push: The Tally server at URL answered row 3: Tally's reply is too large (more than 4 MB); "
       "it was not read\n"},
  };
  const auto with_url = [](std::string text, const std::string& url) {
    for (auto at = text.find("URL"); at != std::string::npos; at = text.find("URL", at + url.size()))
      text.replace(at, 3, url);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    test::TallyStandin tally({test::StandinCompany{"Acme", {}, {}}});
    tally.FaultAtImport(c.fault, c.row - 1);
    const auto r = test::RunProgram({"push", (dir / "items.xls").string(), "--url", tally.url()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, with_url(c.out, tally.url()));
    EXPECT_EQ(r.err, with_url(c.err, tally.url()));
    // Each row sent once, up to the one that got no answer.
    EXPECT_EQ(tally.Imports(), c.row - 1);
    std::vector<std::string> items = {"Bolt", "Nut"};
    items.resize(c.row - 1);
    EXPECT_EQ(tally.Company("Acme").masters["STOCKITEM"], items);
  }
}

}  // namespace
}  // namespace tally
