// A lookup whose rows stop part-way: PostgreSQL read through a cursor two
// rows at a time (psqlODBC's UseDeclareFetch), over a view that cannot work
// out one chosen row (a division by zero), so that the error comes at a
// later fetch, after the rows before it were given. The database's plans are
// held to index scans and nested loops, which work out each row only as it
// is fetched.

#include <gtest/gtest.h>

#include <filesystem>

#include "exports/daybook/daybook_run.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;

// 28 sales bills of April 2026, B1 to B28 in date order, bill k with the
// three lines 10k+1 to 10k+3: enough rows that the sort of the lines of all
// the bills at once gives some before it comes to a bill's lines.
std::string Bills() {
  std::string sql =
      "insert into customerdetail values (1, 1, 'Party', null, null, null, null, null, null, "
      "null, 'Sundry Debtors');"
      "insert into unit values (1, 'Nos');"
      "insert into partlist values (1, 'Item', 1, 1);";
  for (int k = 1; k <= 28; ++k) {
    const std::string key = std::to_string(k);
    sql += "insert into billingmaster values (" + key + ", 'B" + key + "', '2026-04-" + (k < 10 ? "0" : "") + key +
           " 00:00:00', 1, 1, 'Remark', 150);";
    for (int line = 1; line <= 3; ++line)
      sql += "insert into billingdetail values (" + std::to_string(10 * k + line) + ", " + key +
             ", 1, 50, 50, 1);";
  }
  return sql;
}

void Sql(const EngineDatabase& db, const std::string& statement) { db.Exec(statement + ";"); }

// The bill lines as a view that cannot work out the line of this id.
void FailLine(const EngineDatabase& db, int id) {
  Sql(db, "alter table billingdetail rename to billingdetail_rows");
  Sql(db, "create index on billingdetail_rows (billid, id)");
  Sql(db, "create view billingdetail as select id, billid, partcode, rate, amt + 0 * (1 / (id - " +
              std::to_string(id) + ")) as amt, qty from billingdetail_rows");
  Sql(db, "create index on billingmaster (billdt, billid)");
  Sql(db, "analyze");
  for (const char* plan : {"enable_sort", "enable_seqscan", "enable_hashjoin", "enable_mergejoin",
                           "enable_material"})
    Sql(db, "alter database \"" + db.name() + "\" set " + plan + " = off");
}

RunReport DayBook(const EngineDatabase& db, RecordReading reading, const test::TempDir& out) {
  Settings settings =
      test::SettingsFor(db.connect_text() + ";UseDeclareFetch=1;Fetch=2", out.path());
  settings.record_reading = reading;
  ExportSession session(settings);
  test::RecordingHost host;
  return ExportDayBook(session, test::DayBookOf(session, "01/04/26", "30/04/26"), host);
}

TEST(StoppedLookup, RowsThatStopPartWayAreToldApartFromAQueryThatCouldNotRun) {
  const struct {
    int failing_line;
    const char* problem;
  } cases[] = {
      // The third line comes at the second fetch: B20 has two of its lines.
      {203, "Sales: reading the detail query stopped early, so 1 bill would lack inventory "
           "entries (B20): [22012] ERROR: division by zero"},
      // The first line fails: B20 has none of them, and the query was not run.
      {201, "Sales: the detail query could not be run, so 1 bill would have no inventory "
           "entries (B20): [22012] ERROR: division by zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_line);
    EngineDatabase db(Engine::kPostgresql, {Bills()});
    FailLine(db, c.failing_line);
    test::TempDir out;
    const RunReport report = DayBook(db, RecordReading::kEachRecord, out);
    // The run fails with the previous file kept, saying which.
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.failure.rfind(c.problem, 0), 0u) << report.failure;
    EXPECT_FALSE(std::filesystem::exists(out / "Transaction.xml"));
  }
}

TEST(StoppedLookup, RowsOfAllTheBillsAtOnceThatStopPartWayAreNotTakenForRowsOutOfOrder) {
  EngineDatabase db(Engine::kPostgresql, {Bills()});
  FailLine(db, 203);
  test::TempDir out;
  const RunReport report = DayBook(db, RecordReading::kAllRecords, out);
  EXPECT_FALSE(report.written);
  EXPECT_NE(report.failure.find("Sales: the detail query"), std::string::npos) << report.failure;
  EXPECT_NE(report.failure.find("[22012] ERROR: division by zero"), std::string::npos) << report.failure;
  EXPECT_EQ(report.failure.find("records' order"), std::string::npos) << report.failure;
  EXPECT_FALSE(std::filesystem::exists(out / "Transaction.xml"));
}

}  // namespace
}  // namespace tally
