/*
 * Pushes generated workbooks to loopback servers with PushWorkbook and compares what the server
 * recorded, what the PushReport holds and the sentences PushSummary makes of it. Each generated
 * row carries its own number in its name, so a server can pick out one row's request by searching
 * the body, and a test can tell which row a request came from. The tests go from pushes that reach
 * their end, with refused, skipped or nameless rows, to pushes that stop at a row or before the
 * first.
 */
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "spreadsheet_push/push.h"
#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::FakeTally;
using test::Py;
using test::TempDir;

// Rows 1 to 60, each naming its own row: "Item 1", "Item 2", ...
std::vector<std::vector<std::string>> NumberedRows(int last = 60) {
  std::vector<std::vector<std::string>> rows;
  // Row 1 is filled like the others, so a push that wrongly sent it would show in the number of
  // requests.
  for (int r = 1; r <= last; ++r)
    rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
  return rows;
}

// The closing tag right after the number matters: without it, row 3 would also match Item 30 to
// Item 39.
std::string NameLine(int row) { return "<NAME>Item " + std::to_string(row) + "</NAME>\r\n"; }

// Refuses the request of row 3.
void RefuseRow3(const std::string& body, httplib::Response& reply) {
  reply.set_content(body.find(NameLine(3)) != std::string::npos
                        ? test::TallyRefused("Could not find Unit &apos;Nos&apos;!")
                        : test::TallyCreated(),
                    "text/xml");
}

// Sixty filled rows, of which rows 2 to 50 are sent: 50 - 2 + 1 = 49 requests. Row 3 is refused,
// which must neither stop the push nor change the order.
TEST(Push, SendsRows2To50InOrderAndReadsEachAnswer) {
  TempDir dir;
  test::WriteWorkbook(dir / "import_ITEM.xls", NumberedRows());
  FakeTally tally(RefuseRow3);
  std::vector<std::int16_t> heard;
  const PushSettings settings{dir / "import_ITEM.xls", tally.url()};
  const PushReport report =
      PushWorkbook(settings, [&heard](const PushedRow& r) { heard.push_back(r.row); });

  const auto bodies = tally.bodies();
  // An ASSERT, because the loop below indexes bodies up to 48 and must not run on a shorter list.
  ASSERT_EQ(bodies.size(), 49u);
  // Row 2 is request 0, so row r is found at r - 2; this checks the order as well as the presence.
  for (int row = 2; row <= 50; ++row)
    EXPECT_NE(bodies[row - 2].find(NameLine(row)), std::string::npos) << "request " << row - 2;
  // A refused row leaves the push complete; only all_accepted() below turns false.
  ASSERT_TRUE(report.complete()) << report.failure;
  ASSERT_EQ(report.rows.size(), 49u);
  EXPECT_EQ(heard.size(), 49u);
  EXPECT_EQ(report.failed(), 1u);
  EXPECT_EQ(report.accepted(), 48u);
  for (const auto& r : report.rows) {
    EXPECT_EQ(r.name, "Item " + std::to_string(r.row));
    if (r.row == 3) {
      EXPECT_FALSE(r.accepted);
      // The server sent the apostrophes as XML entities, and the report has them decoded.
      EXPECT_EQ(r.answer, "Could not find Unit 'Nos'!");
    } else {
      EXPECT_TRUE(r.accepted) << r.row;
      EXPECT_EQ(r.answer, "created 1");
    }
  }
  EXPECT_FALSE(report.all_accepted());
  // Rows 51 to 60 are never sent, and said.
  EXPECT_EQ(report.after_last, std::vector<std::int32_t>({51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
  EXPECT_EQ(PushSummary(settings, report),
            "49 rows sent to " + tally.url() +
                ": 48 accepted, 1 failed. Rows 51-60 hold data but were not sent: only rows 2 to 50 are pushed.");
}

TEST(Push, EmptyRowsAreSkippedARowWithoutANameIsNotSentAndRowsAfter50AreListed) {
  TempDir dir;
  // Row 2 is the only one that can be sent. Row 4 has a blank name but a number and a date, and
  // row 6 has only a group, so both are reported as failed; row 5 holds nothing but blanks and
  // counts as empty, like row 3.
  std::vector<std::vector<std::string>> rows = {{Py("Name"), Py("Group"), Py("Unit")},
                                                {Py("  Hex Bolt M8 & Nut  "), Py("Hardware"), Py("Nos")},
                                                {},
                                                {Py("   "), "12.5", "date(2024, 3, 1)"},
                                                {Py("  "), Py(""), Py(" ")},
                                                {"", Py("Hardware"), ""}};
  // Pads the six rows above with empty ones, so that the next push_back is row 51. The later
  // resize to 70 does the same for row 71.
  rows.resize(50);
  rows.push_back({Py("Row 51")});
  rows.push_back({});
  rows.push_back({"", "", Py("Nos")});
  rows.push_back({Py("Row 54")});
  rows.push_back({Py("Row 55")});
  rows.resize(70);
  rows.push_back({"", Py("Row 71")});
  test::WriteWorkbook(dir / "items.xls", rows);
  FakeTally tally;
  const PushSettings settings{dir / "items.xls", tally.url()};
  const PushReport report = PushWorkbook(settings);
  ASSERT_TRUE(report.complete()) << report.failure;
  const auto bodies = tally.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  // Compares the whole request with the stored one, so a change anywhere in the body shows up
  // here.
  test::ExpectSameAsGolden(bodies[0], "spreadsheet_push/golden/stock-item-request.xml");
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_TRUE(report.rows[0].accepted);
  for (const int row : {4, 6}) {
    // The report lists rows 2, 4 and 6, so row 4 is at index 1 and row 6 at index 2.
    const PushedRow& r = report.rows[row == 4 ? 1 : 2];
    EXPECT_EQ(r.row, row);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.answer.rfind("no name; not sent: ", 0), 0u) << r.answer;
  }
  // Rows 3 and 5, and the 44 rows from 7 to 50. With the 3 reported rows that makes the 49 from 2
  // to 50.
  EXPECT_EQ(report.skipped, 46u);  // 3, 5 (blanks only) and 7 to 50
  EXPECT_EQ(report.after_last, std::vector<std::int32_t>({51, 53, 54, 55, 71}));
  // Neighbouring rows are joined into a range, so 53, 54 and 55 are written 53-55, while 51 and 71
  // stand alone.
  EXPECT_EQ(PushSummary(settings, report),
            "3 rows sent to " + tally.url() +
                ": 1 accepted, 2 failed. 46 empty rows skipped. Rows 51, 53-55 and 71 hold data but were not "
                "sent: only rows 2 to 50 are pushed.");
}

// Row 2 gets an error status with plain text, row 3 a good status with a page that is no Tally
// reply, and row 4 an error status with a Tally refusal inside. Row 5 is accepted, which shows
// that none of the three ended the push.
TEST(Push, AnswersThatAreNotAcceptanceFailTheirRow) {
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", NumberedRows(5));
  FakeTally tally([](const std::string& body, httplib::Response& reply) {
    if (body.find(NameLine(2)) != std::string::npos) {
      reply.status = 500;
      reply.set_content("Internal error", "text/plain");
    } else if (body.find(NameLine(3)) != std::string::npos) {
      reply.set_content("<html>Welcome</html>", "text/html");
    } else if (body.find(NameLine(4)) != std::string::npos) {
      reply.status = 400;
      reply.set_content(test::TallyRefused("Bad Unit"), "text/xml");
    } else {
      reply.set_content(test::TallyCreated(), "text/xml");
    }
  });
  const PushReport report = PushWorkbook({dir / "items.xls", tally.url()});
  ASSERT_TRUE(report.complete()) << report.failure;
  ASSERT_EQ(report.rows.size(), 4u);
  EXPECT_EQ(report.failed(), 3u);
  EXPECT_EQ(report.rows[0].answer, "HTTP 500: \"Internal error\"");
  EXPECT_EQ(report.rows[1].answer, "the answer is not a Tally reply: \"<html>Welcome</html>\"");
  // When an error status comes with a Tally reply, the line error is shown after the status
  // instead of the raw body.
  EXPECT_EQ(report.rows[2].answer, "HTTP 400: Bad Unit");
  EXPECT_TRUE(report.rows[3].accepted);
}

// A Tally that cannot take the push ends it at the row it failed on, with
// what failed and where: nobody listening, a server that never answers
// (within the timeout), and a 100 MB answer (today's client held it all, and
// printed it), of which nothing is kept.
TEST(Push, ATallyThatFailsEndsThePushAtItsRow) {
  // Holds servers of different types in one table: the shared_ptr to void still destroys each as
  // its real type. It must live as long as the push, or the port would be released too early.
  struct Server {
    std::shared_ptr<void> held;
    std::string url;
  };
  const struct {
    const char* what;
    // A function and not a server, so each one starts at its own turn in the loop and is gone
    // before the next.
    std::function<Server()> start;
    std::chrono::milliseconds timeout;
    std::size_t sent;
    int stopped_at;
    std::string failure, summary;  // {url} for the server's; {ms} for curl's times
  } cases[] = {
      {"nobody listening",
       [] {
         auto s = std::make_shared<test::ClosedPort>();
         return Server{s, s->url()};
       },
       std::chrono::seconds(30), 0, 2,
       "Cannot send row 2 to the Tally server at {url}: Couldn't connect to server (Failed to connect "
       "to 127.0.0.1 port {port} after {ms} ms: Couldn't connect to server)",
       "The push stopped before any row was sent."},
      {"a server that never answers",
       [] {
         // The short timeout keeps the test quick, and appears in the message as 0.2 s.
         auto s = std::make_shared<test::SilentServer>();
         return Server{s, s->url()};
       },
       std::chrono::milliseconds(200), 0, 2,
       "No answer from the Tally server at {url} within 0.2 s for row 2: Timeout was reached "
       "(Operation timed out after {ms} milliseconds with 0 bytes received)",
       "The push stopped at row 2: it was sent but no answer was read, so Tally may have taken it; "
       "look in Tally before pushing it again. No row was sent before it."},
      {"an answer too large to read",
       [] {
         // Row 2 is accepted first, so the report has one row and the push stops at row 3. The
         // answer is chunked, so no length warns the client: it meets the 4 MB limit while
         // reading.
         auto s = std::make_shared<FakeTally>([](const std::string& body, httplib::Response& reply) {
           if (body.find(NameLine(3)) != std::string::npos)
             test::AnswerHuge(reply, std::size_t{100} << 20, true);
           else
             reply.set_content(test::TallyCreated(), "text/xml");
         });
         return Server{s, s->url()};
       },
       std::chrono::seconds(30), 1, 3,
       "The Tally server at {url} answered row 3: Tally's reply is too large (more than 4 MB); it "
       "was not read",
       "The push stopped at row 3: it was sent but no answer was read, so Tally may have taken it; "
       "look in Tally before pushing it again. 1 row sent to {url} before it: 1 accepted, 0 failed."},
  };
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", NumberedRows(50));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Server server = c.start();
    // Puts the server's address and port into an expected text, as they are known only once it has
    // started. {ms} is left alone, because the time is replaced by it in the actual failure.
    const auto named = [&server](std::string text) {
      // The last colon, since the first one belongs to http:.
      const std::string port = server.url.substr(server.url.rfind(':') + 1);
      for (const auto& [name, value] : {std::pair{"{url}", server.url}, std::pair{"{port}", port}})
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
          text.replace(at, std::string(name).size(), value);
      return text;
    };
    const PushSettings settings{dir / "items.xls", server.url, c.timeout};
    const PushReport report = PushWorkbook(settings);
    EXPECT_EQ(report.rows.size(), c.sent);
    EXPECT_EQ(report.stopped_at, c.stopped_at);
    // Matches both forms of the measured time, "after 0 ms" and "after 200 milliseconds", but not
    // the fixed "within 0.2 s".
    EXPECT_EQ(std::regex_replace(report.failure, std::regex("after [0-9]+ m"), "after {ms} m"),
              named(c.failure));
    EXPECT_EQ(PushSummary(settings, report), named(c.summary));
  }
}

TEST(Push, RowsSentBeforeAFailureStaySentAndListed) {
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", NumberedRows(50));
  // The server goes away after answering three rows.
  auto tally = std::make_unique<FakeTally>();
  // The address is copied here, as tally is null by the time the summary is checked.
  const PushSettings settings{dir / "items.xls", tally->url()};
  // The callback gets row 4 once it is answered, and destroys the server before row 5 is sent.
  // Rows 2, 3 and 4 therefore stay in the report, and row 5 is where the push stops.
  const PushReport report = PushWorkbook(settings, [&tally](const PushedRow& r) {
    if (r.row == 4) tally.reset();
  });
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_EQ(report.rows.back().row, 4);
  EXPECT_EQ(report.stopped_at, 5);
  // Looks for the row only, and leaves open how the lost server is worded.
  EXPECT_NE(report.failure.find("row 5"), std::string::npos) << report.failure;
  EXPECT_EQ(PushSummary(settings, report),
            "The push stopped at row 5; 3 rows sent to " + settings.url +
                " before it: 3 accepted, 0 failed.");
}

// The folder is empty, so opening the workbook fails. The server is there only to show that it
// received no import.
TEST(Push, AWorkbookThatCannotBeReadEndsThePushBeforeAnyRequest) {
  TempDir dir;
  FakeTally tally;
  const PushReport report = PushWorkbook({dir / "import_ITEM.xls", tally.url()});
  EXPECT_EQ(report.failure, "Cannot read the workbook " + (dir / "import_ITEM.xls").string() +
                                ": No such file or directory");
  // Sheet rows count from 1, so 0 stands for a push that never came to a row.
  EXPECT_EQ(report.stopped_at, 0);
  EXPECT_TRUE(tally.bodies().empty());
}

}  // namespace
}  // namespace tally
