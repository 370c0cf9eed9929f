// MariaDB's driver holds the whole result of every query: the day-book's
// driving queries (the bills, the vouchers of the range) are run for spans of
// whole days of about a window's records each. The file is the same as that
// of one query over the range, whatever the windows; the driver holds no more
// than a span's rows; a span that cannot be read ends the run with the
// driver's words.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <malloc.h>
#endif

#include "exports/daybook/daybook_run.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Bills and vouchers sharing a key need tables without primary keys.
std::string WithoutRecordKeys(std::string schema) {
  for (const char* pattern : {"(create table (billingmaster|purchasemaster) \\(\\s*billid integer) primary key",
                              "(create table voucher_p \\(\\s*trancode integer) primary key"}) {
    const std::regex re(pattern);
    if (!std::regex_search(schema, re)) throw std::logic_error(std::string("no ") + pattern);
    schema = std::regex_replace(schema, re, "$1");
  }
  return schema;
}

constexpr const char* kMasters =
    "insert into customerdetail values (1, 1, 'Party One', 'Street', 'Place', 'City', 'State', "
    "'560001', null, null, 'Sundry Debtors'), (2, 1, 'Party Two', null, null, null, null, null, "
    "null, null, 'Sundry Debtors');"
    "insert into customer values (1, 'Cash'), (2, 'Bank');"
    "insert into unit values (1, 'Nos');"
    "insert into partlist values (1, 'Item', 1, 1), (2, 'Other', 1, 1);"
    "insert into sundrymaster values (1, 'CGST', 1, 1);";

// April 2026, read 01/04/26 to 30/04/26: days of more bills than any window
// (the 1st, the 20th), days without any (the 2nd and 3rd), times of day
// (the 1st at 23:59:59; the 30th at 10:00, after the range's last midnight
// and so outside it), keys that two bills have (7 on two days, 11 twice on
// one day at two times), and bills outside the range or without a date.
std::string Records() {
  std::string sql = kMasters;
  const struct {
    int key;
    const char* date;
  } sales[] = {{1, "2026-04-01 00:00:00"}, {3, "2026-04-01 00:00:00"}, {2, "2026-04-01 00:00:00"},
               {4, "2026-04-01 09:15:00"}, {5, "2026-04-01 23:59:59"}, {6, "2026-04-04 00:00:00"},
               {7, "2026-04-05 00:00:00"}, {8, "2026-04-05 15:30:00"}, {9, "2026-04-06 00:00:00"},
               {12, "2026-04-06 00:00:00"}, {10, "2026-04-06 00:00:00"}, {7, "2026-04-09 00:00:00"},
               {11, "2026-04-12 17:00:00"}, {11, "2026-04-12 08:00:00"}, {13, "2026-04-30 00:00:00"},
               {14, "2026-04-30 10:00:00"}, {15, nullptr}, {16, "2026-03-31 23:00:00"},
               {17, "2026-05-01 00:00:00"}, {18, "2026-04-20 00:00:00"}, {19, "2026-04-20 00:00:00"},
               {20, "2026-04-20 00:00:00"}, {21, "2026-04-20 00:00:00"}, {22, "2026-04-20 00:00:00"},
               {23, "2026-04-20 00:00:00"}, {24, "2026-04-20 00:00:00"}, {25, "2026-04-20 00:00:00"}};
  int n = 0;
  for (const auto& b : sales) {
    const std::string k = std::to_string(b.key), number = std::to_string(++n),
                      date = b.date ? std::string("'") + b.date + "'" : "null";
    sql += "insert into billingmaster values (" + k + ", 'S" + number + "', " + date + ", " +
           std::to_string(1 + b.key % 2) + ", 1, 'Remark " + number + "', " +
           std::to_string(100 * b.key) + ");";
  }
  for (int k = 1; k <= 25; ++k) {
    const std::string key = std::to_string(k);
    for (int line = 1; line <= 1 + k % 3; ++line)
      sql += "insert into billingdetail values (" + std::to_string(10 * k + line) + ", " + key +
             ", " + std::to_string(1 + line % 2) + ", 5, " + std::to_string(5 * line) + ", " +
             std::to_string(line) + ");";
    if (k % 3 == 0)
      sql += "insert into billsundry values (" + key + ", " + key + ", 1, 'S', 9, 1);";
  }
  sql += "insert into purchasemaster values (1, 'P1', '2026-04-02 00:00:00', 1, 1, null, 10), "
         "(2, 'P2', '2026-04-02 00:00:00', 2, 1, null, 20), (3, 'P3', '2026-04-15 00:00:00', 1, 1, "
         "null, 30), (4, 'P4', '2026-04-16 12:00:00', 2, 1, null, 40);"
         "insert into purchasedetail values (1, 1, 1, 5, 5, 1), (2, 2, 2, 5, 10, 2), "
         "(3, 3, 1, 5, 15, 3), (4, 4, 2, 5, 20, 4);";
  const struct {
    int key;
    const char* date;
    const char* type;
  } vouchers[] = {{1, "2026-04-01 00:00:00", "Receipt"}, {2, "2026-04-01 00:00:00", "Receipt"},
                  {3, "2026-04-01 18:00:00", "Receipt"}, {4, "2026-04-03 00:00:00", "Receipt"},
                  {5, "2026-04-03 11:00:00", "Receipt"}, {6, "2026-04-28 00:00:00", "Receipt"},
                  {7, "2026-04-05 00:00:00", "Payment"}, {7, "2026-04-08 00:00:00", "Receipt"},
                  {8, "2026-04-05 00:00:00", "Payment"}, {9, "2026-04-05 00:00:00", "Payment"},
                  {10, "2026-04-30 10:00:00", "Payment"}, {11, "2026-04-30 00:00:00", "Journal"},
                  {12, nullptr, "Journal"}};
  for (const auto& v : vouchers) {
    const std::string k = std::to_string(v.key), date = v.date ? std::string("'") + v.date + "'" : "null";
    sql += "insert into voucher_p values (" + k + ", " + date + ", 'Narration " + k + "', 'V" + k +
           "', '" + v.type + "');";
  }
  for (int t = 1; t <= 12; ++t)
    sql += "insert into voucher_c values (" + std::to_string(2 * t) + ", " + std::to_string(t) +
           ", 1, " + std::to_string(100 + t) + ", 0), (" + std::to_string(2 * t + 1) + ", " +
           std::to_string(t) + ", 2, 0, " + std::to_string(100 + t) + ");";
  return sql;
}

struct DayBookRun {
  RunReport report;
  std::string file;
  std::vector<std::string> progress;
};

DayBookRun DayBook(const EngineDatabase& db, RecordReading reading, std::size_t per_window,
            const std::string& extra = "") {
  test::TempDir out;
  Settings settings = test::SettingsFor(db.connect_text() + extra, out.path());
  settings.record_reading = reading;
  settings.records_per_window = per_window;
  ExportSession session(settings);
  test::RecordingHost host;
  DayBookRun r;
  r.report = ExportDayBook(session, test::DayBookOf(session, "01/04/26", "30/04/26"), host);
  if (r.report.written) r.file = test::ReadFile(out / "Transaction.xml");
  r.progress = host.progress;
  return r;
}

// Both readings, in windows of a few records (days that hold more than a
// window are a span of their own), give the file and the progress (its
// totals) of the driving query run once for the range.
TEST(DrivingWindows, GiveTheFileAndTheTotalsOfOneQueryOverTheRange) {
  EngineDatabase db(Engine::kMariadb, {Records()}, WithoutRecordKeys);
  for (const RecordReading reading : {RecordReading::kQuicker, RecordReading::kEachRecord}) {
    SCOPED_TRACE(reading == RecordReading::kQuicker ? "at once" : "each record");
    const DayBookRun once = DayBook(db, reading, 100000);
    ASSERT_TRUE(once.report.written) << once.report.failure;
    // 23 sales of the 27 bills, 4 purchases.
    EXPECT_THAT(once.progress, ::testing::Contains("Processing Sales 23 of 23"));
    EXPECT_THAT(once.progress, ::testing::Contains("Processing Purchase 4 of 4"));
    for (const std::size_t window : {1, 2, 3}) {
      SCOPED_TRACE(window);
      const DayBookRun spans = DayBook(db, reading, window);
      ASSERT_TRUE(spans.report.written) << spans.report.failure;
      EXPECT_TRUE(spans.file == once.file) << "the windows give another file";
      EXPECT_EQ(spans.progress, once.progress);
      EXPECT_EQ(spans.report.problems, once.report.problems);
    }
  }
}

// (On Linux only: the heap's figures are glibc's.)
#ifdef __linux__
// A host that notes the most the process's heap (the driver's included)
// held above where it stood when the run started, at each record.
class HeapHost : public test::RecordingHost {
 public:
  HeapHost() : start_(Used()) {}
  void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) override {
    peak = std::max(peak, Used() - start_);
    RecordingHost::SetProgress(text, done, total);
  }
  long long peak = 0;

 private:
  static long long Used() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
  }
  long long start_;
};

// 6,000 bills over 30 days with 4,000 characters of remarks each, 24 MB of
// driving rows: read in spans of a day's 200 bills, the heap grows by no
// more than a third of that, whichever reading (held whole, by more than
// all of it).
TEST(DrivingWindows, TheDriverHoldsNoMoreThanASpanOfTheBills) {
  EngineDatabase db(
      Engine::kMariadb,
      {std::string(kMasters) +
       "with recursive n(i) as (select 0 union all select i + 1 from n where i < 5999) "
       "insert into billingmaster select i + 1, 'B' || i, printf('2026-04-%02d 00:00:00', 1 + i % "
       "30), 1, 1, printf('%04000d', i), 10 from n;"});
  for (const RecordReading reading : {RecordReading::kQuicker, RecordReading::kEachRecord}) {
    SCOPED_TRACE(reading == RecordReading::kQuicker ? "at once" : "each record");
    test::TempDir out;
    Settings settings = test::SettingsFor(db.connect_text(), out.path());
    settings.record_reading = reading;
    settings.records_per_window = 100;
    ExportSession session(settings);
    HeapHost host;
    const RunReport report =
        ExportDayBook(session, test::DayBookOf(session, "01/04/26", "30/04/26"), host);
    ASSERT_TRUE(report.written) << report.failure;
    EXPECT_THAT(host.progress, ::testing::Contains("Processing Sales 6000 of 6000"));
    EXPECT_LT(host.peak, 8'000'000) << "the driver holds the bills";
  }
}
#endif

// The bills' remarks as a view that cannot give those of the 20th (a
// subquery of more than one row), so that the spans before it are read and
// the one that holds it fails; the count of each day's bills reads no
// remark.
TEST(DrivingWindows, ASpanThatCannotBeReadEndsTheRunWithTheDriversWords) {
  EngineDatabase db(Engine::kMariadb, {Records()}, WithoutRecordKeys);
  db.Exec("alter table billingmaster rename to billingmaster_rows;");
  db.Exec("create view billingmaster as select billid, billno, billdt, ccode, addcode, case when "
          "billdt = '2026-04-20 00:00:00' then (select r.billno from billingmaster_rows r where "
          "r.ccode = b.ccode) else remarks end as remarks, netamt from billingmaster_rows b;");
  test::TempDir out;
  test::WriteFile(out / "Transaction.xml", "the previous file\r\n");
  Settings settings = test::SettingsFor(db.connect_text(), out.path());
  settings.records_per_window = 3;
  ExportSession session(settings);
  test::RecordingHost host;
  const RunReport report =
      ExportDayBook(session, test::DayBookOf(session, "01/04/26", "30/04/26"), host);
  EXPECT_FALSE(report.written);
  // The 14 bills before the 20th were read.
  EXPECT_THAT(report.failure,
              StartsWith("Sales: reading the bill query stopped after 14 records: [21000]"));
  EXPECT_THAT(report.failure, HasSubstr("Subquery returns more than 1 row"));
  EXPECT_EQ(test::ReadFile(out / "Transaction.xml"), "the previous file\r\n");
  std::set<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(out.path()))
    files.insert(f.path().filename().string());
  EXPECT_EQ(files, std::set<std::string>{"Transaction.xml"});
}

}  // namespace
}  // namespace tally
