#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "exports/run_report.h"
#include "text/more_of_kind.h"
#include "support/fixtures.h"
#include "support/full_disk.h"

namespace tally {
namespace {

using test::ReadFile;
using test::SqliteFixture;
using test::TempDir;

std::string Fixture() {
  return ReadFile(test::TestData("exports/daybook/fixture.sql"));
}

// A host that logs, in order, every event (E) and progress text (P:text),
// and may act on a progress text.
class LoggingHost : public RunHost {
 public:
  void SetProgress(const std::string& text, std::int64_t, std::int64_t) override {
    log.push_back("P:" + text);
    if (on_progress) on_progress(text);
  }
  void ProcessEvents() override { log.push_back("E"); }

  std::vector<std::string> Progress() const {
    std::vector<std::string> p;
    for (const auto& l : log)
      if (l.rfind("P:", 0) == 0) p.push_back(l.substr(2));
    return p;
  }

  std::vector<std::string> log;
  std::function<void(const std::string&)> on_progress;
};

struct DayBookRun {
  explicit DayBookRun(const SqliteFixture& db,
                      RecordReading reading = RecordReading::kAllRecords) {
    Settings settings = test::SettingsFor(db.connect_text(), out.path());
    settings.record_reading = reading;
    session.emplace(std::move(settings));
  }
  // A run of the range and the kinds; the request stays while the run goes
  // on, for the host to change its kinds.
  RunReport Run() {
    request.emplace(DayBookRequest{DayRange::Of(session->dates(), from, to), kinds});
    return ExportDayBook(*session, *request, host);
  }
  std::string File() const { return ReadFile(out / "Transaction.xml"); }

  TempDir out;
  std::optional<ExportSession> session;
  LoggingHost host;
  std::string from = "10/04/26", to = "12/04/26";
  DayBookKinds kinds = DayBookKinds::All();
  std::optional<DayBookRequest> request;
};

TEST(RunReport, KeepsTheFirstFewProblemsOfEachKindAndCountsTheRest) {
  // 23 bills without a party, and a line without its bill after every sixth.
  RunReport report;
  for (int n = 1; n <= 23; ++n) {
    report.AddProblem("bill " + std::to_string(n) + " has no party", "party");
    if (n % 6 == 0) report.AddProblem("line " + std::to_string(n) + " lacks its bill", "line");
  }
  static_assert(kProblemsKept == 20);
  EXPECT_EQ(report.problems_met, 26u);
  ASSERT_EQ(report.problems.size(), 23u);
  EXPECT_EQ(report.problems[6], "line 6 lacks its bill");
  EXPECT_EQ(report.problems[20], "line 18 lacks its bill");
  EXPECT_EQ(report.problems[22], "bill 20 has no party");
  std::vector<std::size_t> more(23, 0);
  more[22] = 3;  // bills 21 to 23
  EXPECT_EQ(report.more_after, more);
  EXPECT_EQ(MoreOfKind(report.more_after[22]), "and 3 more of this kind");
}

TEST(ExportDayBook, WholeFileAsExpected) {
  SqliteFixture db({Fixture()});
  DayBookRun run(db);
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written) << report.failure;
  EXPECT_EQ(report.file, run.out / "Transaction.xml");
  test::ExpectSameAsGolden(run.File(), "exports/golden/Transaction.xml");

  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (const auto& c : report.counts) counts.emplace_back(c.what, c.written);
  EXPECT_EQ(counts,
            (std::vector<std::pair<std::string, std::int64_t>>{
                {"Sales", 4}, {"Purchase", 1}, {"Receipt", 2}, {"Payment", 1}, {"Journal", 0}}));
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{
                "Sales: bill billid 2 has no party: customerdetail has no row of ccode 7 and "
                "addcode 1; its voucher has no date, number or party",
                "Sales: bill S/004 has no party: customerdetail has no row of ccode Null and "
                "addcode 1; its voucher has no date, number or party",
                "Sales: 1 sundry has no name (BillSundryName is empty), on bill S/001 & <A>; "
                "posted to the ledger \"Unnamed Bill Sundry\"",
                // The lines whose part or unit is not there, and the ledger
                // line whose customer is not.
                "Sales: bill S/001 & <A> lacks its line billingdetail id 38: unit has no row of "
                "unit_code 99, the ucode of part No Such Unit (partcode 9)",
                "Sales: bill S/001 & <A> lacks its line billingdetail id 39: partlist has no row "
                "of partcode 77",
                "Receipt: voucher R/2 & <B> lacks its ledger line voucher_c id 8: customer has no "
                "row of ccode 999",
                // The contra voucher.
                "1 voucher of the range in voucher_p was written by no kind: its vtype is Null or "
                "not Receipt, Payment or Journal"}));
}

TEST(ExportDayBook, EachKindCountsFromOneAndReadsItsBoxWhenItStarts) {
  SqliteFixture db({Fixture()});
  DayBookRun run(db);
  // Purchase is unticked while the sales are written: the kinds are read as
  // each kind starts.
  run.host.on_progress = [&](const std::string& text) {
    if (text == "Processing Sales 4 of 4") run.request->kinds.Set(VoucherKind::kPurchase, false);
  };
  ASSERT_TRUE(run.Run().written);
  EXPECT_EQ(run.host.log, (std::vector<std::string>{
                              "E",
                              "P:Processing Sales 1 of 4",
                              "E",
                              "P:Processing Sales 2 of 4",
                              "E",
                              "P:Processing Sales 3 of 4",
                              "E",
                              "P:Processing Sales 4 of 4",
                              // Purchase, unticked by now; Receipt: once per
                              // voucher and per ledger line
                              "E",
                              "E",
                              "E",
                              "P:Processing Receipt 1 of 2",
                              "E",
                              "E",
                              "E",
                              "E",
                              "E",
                              "E",
                              "P:Processing Receipt 2 of 2",
                              "E",
                              "E",
                              "E",
                              "P:Processing Payment 1 of 1",
                              // no journal in the range: the label keeps
                          }));
  EXPECT_EQ(run.File().find("VCHTYPE=\"Purchase\""), std::string::npos);
}

TEST(ExportDayBook, DateChecks) {
  using Focus = DateWarning::Focus;
  const auto from = [](std::string why) {
    return DateWarning{"Please enter a valid date from.", "Invalid Date", Focus::kFrom, std::move(why)};
  };
  const auto to = [](std::string why) {
    return DateWarning{"Please enter a valid date to.", "Invalid Date", Focus::kTo, std::move(why)};
  };
  const auto range = [](std::string why) {
    return DateWarning{"Please enter a valid date range.", "Invalid Date Range", Focus::kTo, std::move(why)};
  };
  const std::string form = "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.";
  const struct {
    std::string from, to;
    std::optional<DateWarning> warning;
  } cases[] = {
      {"  /  /  ", "  /  /  ", from(form)},  // the To box is not looked at
      {"10/04/26", "  /  /  ", to(form)},
      {"10/04/26", "12/  /26", to(form)},
      {"12/ 5/20", "12/05/20", from(form)},
      {"12/05/20", "10/05/20", range("Date To is before Date From.")},
      {"01/06/20", "31/05/20", range("Date To is before Date From.")},
      {"31/04/26", "12/04/26", from("31/04/26: April 2026 has 30 days.")},
      {"10/04/26", "29/02/21", to("29/02/21: February 2021 has 28 days.")},
      {"10/13/26", "12/04/26", from("10/13/26: there is no month 13.")},
      {"00/04/26", "12/04/26", from("00/04/26: there is no day 0.")},
      // IsValidDate takes these, a date box cannot hold them
      {"10-04-26", "12/04/26", from(form)},
      {"1'/04/26", "12/04/26", from(form)},
      {" 10/04/26", "12/04/26", from(form)},
      {"10/04/26", "12/04/ab", to(form)},
      // a day or month of one digit, a date year first: taken in the boxes' form
      {"31/4/26", "12/04/26", from("31/04/26: April 2026 has 30 days.")},
      {"10/04/26", "2026-02-30", to("30/02/2026: February 2026 has 28 days.")},
      {"2026-04-12", "1/4/26", range("Date To is before Date From.")},
      {"1/4/6", "12/04/26", from(form)},
      {"1/4/026", "12/04/26", from(form)},
      {"26-04-01", "12/04/26", from(form)},
      {"2026-04-1-", "12/04/26", from(form)},
      {"/4/26", "12/04/26", from(form)},
      {"1/4/26", "1/4/2026", std::nullopt},
      {"2026-4-1", "2026-04-12", std::nullopt},
      // a four-digit year is the year itself, never cut
      {"01/04/2026", "31/03/20", range("Date To is before Date From.")},
      {"01/04/2026", "31/03/2027", std::nullopt},
      {"29/02/2100", "01/03/2100", from("29/02/2100: February 2100 has 28 days.")},
      {"01/04/0000", "01/04/2026", from("01/04/0000: there is no year 0.")},
      {"01/04/202", "01/04/2026", from(form)},
      {"01/04/20266", "01/04/2026", from(form)},
      // accepted
      {"12/04/26", "12/04/26", std::nullopt},
      {"31/05/20", "01/06/20", std::nullopt},
      {"29/02/20", "01/03/20", std::nullopt},
      {"10/04/2026", "12/04/26", std::nullopt},
  };
  SqliteFixture db({Fixture()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " - " + c.to);
    EXPECT_EQ(CheckDayBookDates(mydate(), c.from, c.to), c.warning);
    // The range of a run is made of them only when they are accepted: no
    // run can be asked for with the others.
    if (!c.warning) {
      EXPECT_NO_THROW(DayRange::Of(mydate(), c.from, c.to));
      continue;
    }
    try {
      DayRange::Of(mydate(), c.from, c.to);
      ADD_FAILURE() << "no range should be made of them";
    } catch (const DatesRefused& e) {
      EXPECT_EQ(e.warning(), *c.warning);
      EXPECT_EQ(std::string(e.what()), c.warning->text + "\n" + c.warning->reason);
    }
  }
  // The queries' days, two-digit years through the run's window; a
  // four-digit year as typed.
  const QueryRange days = DayRange::Of(mydate(TwoDigitYearWindow(1900)), "1/3/00", "31/12/1999").ForQueries();
  EXPECT_EQ(days.from, "03/01/1900");
  EXPECT_EQ(days.to, "12/31/1999");
  EXPECT_EQ(days.Within("billdt"), "billdt>=#03/01/1900# and billdt<=#12/31/1999#");
  // A day that IsValidDate's leap years allow but the run's calendar has not.
  EXPECT_EQ(CheckDayBookDates(mydate(TwoDigitYearWindow(1900)), "29/02/00", "01/03/00"),
            range("29/02/00: February 1900 has 28 days."));
}

TEST(ExportDayBook, AFourDigitYearGivesTheFileOfTheSameDaysWithTwoDigits) {
  SqliteFixture db({Fixture()});
  DayBookRun two(db), four(db), iso(db);
  four.from = two.from.substr(0, 6) + "20" + two.from.substr(6);
  four.to = two.to.substr(0, 6) + "20" + two.to.substr(6);
  // The same days year first.
  iso.from = "20" + two.from.substr(6) + "-" + two.from.substr(3, 2) + "-" + two.from.substr(0, 2);
  iso.to = "20" + two.to.substr(6) + "-" + two.to.substr(3, 2) + "-" + two.to.substr(0, 2);
  ASSERT_TRUE(two.Run().written);
  ASSERT_TRUE(four.Run().written);
  ASSERT_TRUE(iso.Run().written);
  EXPECT_NE(two.File().find("<VOUCHER"), std::string::npos);
  EXPECT_EQ(four.File(), two.File());
  EXPECT_EQ(iso.File(), two.File());
}

// What the date boxes show of a text typed or pasted, and the command line
// takes: the boxes' form where the text says plainly which day it is.
TEST(ExportDayBook, DatesInTheBoxesForm) {
  const struct {
    std::string typed, form;
  } cases[] = {
      {"1/4/26", "01/04/26"},     {"01/4/2026", "01/04/2026"}, {"2026-04-01", "01/04/2026"},
      {"2026-4-1", "01/04/2026"}, {"31/4/26", "31/04/26"},     {"01/04/26", "01/04/26"},
      // left as they are, for the checks to refuse
      {"1/4/6", "1/4/6"},         {"26-04-01", "26-04-01"},    {" 1/4/26", " 1/4/26"},
      {"  /  /  ", "  /  /  "},   {"1/4/26/", "1/4/26/"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DateInBoxForm(c.typed), c.form) << c.typed;
}

TEST(ExportDayBook, NothingTickedGivesTheEnvelopeAndASecondRunReplacesTheFile) {
  SqliteFixture db({Fixture()});
  DayBookRun run(db);
  const RunReport full = run.Run();
  ASSERT_TRUE(full.written);
  EXPECT_EQ(full.nothing_found, "");
  run.kinds = DayBookKinds::None();
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written);
  EXPECT_TRUE(report.counts.empty());
  EXPECT_TRUE(report.problems.empty());
  // What the window's last box says of it.
  EXPECT_EQ(report.nothing_found,
            "No vouchers between " + run.from + " and " + run.to + ": no kind of voucher was ticked.");
  test::ExpectSameAsGolden(run.File(), "exports/golden/Transaction-empty.xml");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.out.path()), {}), 1);
}

// A record query that fails for one record alone would leave that record
// without its lines: the run fails, naming the record and the driver's
// words, and the previous file stays.
TEST(ExportDayBook, ASundryQueryThatFailsForOneBillFailsTheRun) {
  // The sundries of sale 1 cannot be read: the engine fails on them. Read
  // for each bill, the others' can; read for all bills at once, the query
  // fails at its first row, and no bill's can.
  SqliteFixture db({Fixture(),
                    "alter table billsundry rename to billsundry_rows;"
                    "create view billsundry as select id, billid, sm_code, status, case when "
                    "billid = 1 and status = 'S' then json('not json') else CalcAmt end as "
                    "CalcAmt, amt from billsundry_rows;"});
  const struct {
    RecordReading reading;
    std::string bills;
  } cases[] = {
      {RecordReading::kEachRecord, "1 bill would have no sundry entries (S/001 & <A>)"},
      {RecordReading::kAllRecords, "4 bills would have no sundry entries (the first: S/001 & <A>)"},
  };
  for (const auto& c : cases) {
    DayBookRun run(db, c.reading);
    test::WriteFile(run.out / "Transaction.xml", "the previous file");
    const RunReport report = run.Run();
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.failure, "Sales: the sundry query could not be run, so " + c.bills +
                                  ": [HY000] [SQLite]malformed JSON (1) (native 1)");
    EXPECT_EQ(run.File(), "the previous file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.out.path()), {}), 1);
  }
}

TEST(ExportDayBook, BillsThatShareAKeyGetTheRowsOfTheirOwnReading) {
  // The rows of many bills at once go to their bills by the bill's key.
  // Bills that share a key (bill 1 twice in a row; bill 2 again on another
  // day, in another window of bills) are read each with its own keys, as
  // the reading for each bill reads them.
  SqliteFixture db({Fixture(),
                    "alter table billingmaster rename to billingmaster_rows;"
                    "create view billingmaster as select * from billingmaster_rows union all "
                    "select * from billingmaster_rows where billid = 1 union all "
                    "select billid, billno, '2026-04-11 12:00:00', ccode, addcode, remarks, netamt "
                    "from billingmaster_rows where billid = 2;"});
  DayBookRun each(db, RecordReading::kEachRecord);
  ASSERT_TRUE(each.Run().written);
  for (const std::size_t window : {1, 2, 2000}) {
    DayBookRun all(db);
    Settings settings = all.session->settings();
    settings.records_per_window = window;
    all.session.emplace(std::move(settings));
    const RunReport report = all.Run();
    ASSERT_TRUE(report.written) << report.failure;
    EXPECT_TRUE(all.File() == each.File()) << "windows of " << window;
  }
}

// Bills enough for the reading to run several batches ahead of the
// writing: bill n has the party "Party n", n % 4 lines of the item
// "Part n" and n % 3 sundries, all on one day.
std::string ManyBills(int bills) {
  const std::string n =
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(bills) + ") ";
  return n +
         "insert into customerdetail select i, 1, 'Party ' || i, null, null, null, null, null, "
         "null, null, 'Sundry Debtors' from n;" +
         n + "insert into partlist select i, 'Part ' || i, 1, 1 from n;" +
         "insert into unit values (1, 'Nos');"
         "insert into sundrymaster values (1, 'CGST', 0, 1);" +
         n +
         "insert into billingmaster select i, 'B' || i, '2026-04-10 00:00:00', i, 1, null, i from "
         "n;" +
         n +
         "insert into billingdetail select 4 * i + k, i, i, 1, 1, 1 from n, "
         "(select 0 as k union all select 1 union all select 2) where k < i % 4;" +
         n +
         "insert into billsundry select 3 * i + k, i, 1, 'S', 1, 1 from n, "
         "(select 0 as k union all select 1) where k < i % 3;";
}

TEST(ExportDayBook, ManyBillsEachVoucherHasItsOwnRows) {
  SqliteFixture db({ManyBills(300)});
  DayBookRun run(db);
  run.from = run.to = "10/04/26";
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written) << report.failure;
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
  EXPECT_EQ(report.counts[0].written, 300);
  const std::string file = run.File();
  const std::regex voucher("<VOUCHER VCHTYPE=\"Sales\"[^]*?</VOUCHER>");
  int n = 0;
  for (auto it = std::sregex_iterator(file.begin(), file.end(), voucher);
       it != std::sregex_iterator(); ++it) {
    ++n;
    const std::string v = it->str();
    SCOPED_TRACE("bill " + std::to_string(n));
    const auto count = [&v](const std::string& text) {
      int k = 0;
      for (auto at = v.find(text); at != std::string::npos; at = v.find(text, at + 1)) ++k;
      return k;
    };
    const std::string party = "Party " + std::to_string(n) + "<";
    EXPECT_NE(v.find("<VOUCHERNUMBER>B" + std::to_string(n) + "</VOUCHERNUMBER>"),
              std::string::npos);
    EXPECT_EQ(count("<PARTYNAME>" + party), 1);
    EXPECT_EQ(count("<STOCKITEMNAME>"), n % 4);
    EXPECT_EQ(count("<STOCKITEMNAME>Part " + std::to_string(n) + "<"), n % 4);
    EXPECT_EQ(count("<LEDGERNAME>CGST<"), n % 3);
  }
  EXPECT_EQ(n, 300);
}

// The file fails early (a disk that fills up), while the reading waits
// batches ahead: the run ends with the failure, the reading stops with it,
// the old file stays and no temporary file is left.
TEST(ExportDayBook, AFileThatFailsWhileTheReadingIsAheadEndsTheRun) {
  SqliteFixture db({ManyBills(3000)});
  TempDir out;
  test::WriteFile(out / "Transaction.xml", "older file");
  {
    test::FullDisk disk(16384);
    ExportSession session(test::SettingsFor(db.connect_text(), out.path()));
    LoggingHost host;
    // A slow writer: the reading gets as far ahead as it may, and waits.
    host.on_progress = [](const std::string&) { ::usleep(1000); };
    const RunReport report =
        ExportDayBook(session, test::DayBookOf(session, "10/04/26", "10/04/26"), host);
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.failure,
              "Cannot write " + (out / "Transaction.xml").string() + ": No space left on device");
  }
  EXPECT_EQ(ReadFile(out / "Transaction.xml"), "older file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);
}

}  // namespace
}  // namespace tally
