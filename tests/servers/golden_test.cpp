// The import files of the same data are the same, byte for byte, whichever
// engine holds it (ExpectSameAsGolden also reads each one as XML).

#include <gtest/gtest.h>

#include <algorithm>

#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"
#include "servers/engines.h"
#include "support/xml_check.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;

class OnEachEngine : public ::testing::TestWithParam<Engine> {};

// PostgreSQL puts Nulls last in an ascending order, SQLite and MariaDB first,
// and there is no order by text that says the same to all of them (MariaDB
// has no "nulls first"). The fixture's unit without a name, written as
// "Nos", is therefore the last unit on PostgreSQL instead of the first; the
// rest of the file is the same, byte for byte.
std::string WithNullsLast(Engine e, std::string golden) {
  if (e != Engine::kPostgresql) return golden;
  const std::string null_unit =
      "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n<UNIT NAME=\"Nos\" RESERVEDNAME=\"\">\r\n";
  const auto from = golden.find(null_unit);
  const auto to = golden.find("</TALLYMESSAGE>\r\n", from) + 17;
  const std::string block = golden.substr(from, to - from);
  golden.erase(from, to - from);
  const auto after_units = golden.find("<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n<STOCKGROUP");
  golden.insert(after_units, block);
  return golden;
}

RunReport RunMasters(const EngineDatabase& db, const std::filesystem::path& out) {
  ExportSession session(test::SettingsFor(db.connect_text(), out));
  test::RecordingHost host;
  return ExportMasters(session, host);
}

TEST_P(OnEachEngine, MasterFileIsTheSameAsTheGoldenFile) {
  EngineDatabase db(GetParam(), {test::ReadFile(test::TestData("exports/masters/fixture.sql"))});
  test::TempDir out;
  const RunReport report = RunMasters(db, out.path());
  ASSERT_TRUE(report.written) << report.failure;
  const std::string file = test::ReadFile(out / "Master.xml");
  if (GetParam() == Engine::kPostgresql) {
    EXPECT_TRUE(file == WithNullsLast(GetParam(),
                                      test::ReadFile(test::TestData("exports/golden/Master.xml"))))
        << "Master.xml differs from the golden file with the Null unit last";
    test::ExpectWellFormedTallyXml(file, "Master.xml");
  } else {
    test::ExpectSameAsGolden(file, "exports/golden/Master.xml");
  }
  // The masters left out are the same ones, said the same way: five with a
  // Null name, two parts whose item type or unit is not there, two customer
  // types in no section.
  EXPECT_EQ(report.problems.size(), 9u) << ::testing::PrintToString(report.problems);
  for (const auto& p : report.problems)
    EXPECT_EQ(p.find("query could not be run"), std::string::npos) << p;
}

TEST_P(OnEachEngine, EmptyTablesGiveTheEmptyMasterFile) {
  EngineDatabase db(GetParam(), {});
  test::TempDir out;
  const RunReport report = RunMasters(db, out.path());
  ASSERT_TRUE(report.written) << report.failure;
  EXPECT_TRUE(report.problems.empty());
  const std::string file = test::ReadFile(out / "Master.xml");
  test::ExpectSameAsGolden(file, "exports/golden/Master-empty.xml");
}

TEST_P(OnEachEngine, DayBookFileIsTheSameAsTheGoldenFile) {
  EngineDatabase db(GetParam(), {test::ReadFile(test::TestData("exports/daybook/fixture.sql"))});
  test::TempDir out;
  ExportSession session(test::SettingsFor(db.connect_text(), out.path()));
  test::RecordingHost host;
  const RunReport report = ExportDayBook(session, test::DayBookOf(session, "10/04/26", "12/04/26"), host);
  ASSERT_TRUE(report.written) << report.failure;
  const std::string file = test::ReadFile(out / "Transaction.xml");
  test::ExpectSameAsGolden(file, "exports/golden/Transaction.xml");
  // Two bills without a party, one sundry without a name, two bill lines
  // whose part or unit is not there, a ledger line whose customer is not, the
  // contra voucher.
  EXPECT_EQ(report.problems.size(), 7u) << ::testing::PrintToString(report.problems);
}

// psqlODBC with UseDeclareFetch reads a result through a cursor, a few rows
// at a time, and cannot tell how many rows it has: the runs read each
// driving query ahead to count it. The files and the counts are the same.
TEST(DriverWithoutRowCount, TheFilesAndTheProgressAreTheSame) {
  const std::string fetch = ";UseDeclareFetch=1;Fetch=2";
  {
    EngineDatabase db(Engine::kPostgresql,
                      {test::ReadFile(test::TestData("exports/masters/fixture.sql"))});
    test::TempDir out;
    ExportSession session(test::SettingsFor(db.connect_text() + fetch, out.path()));
    test::RecordingHost host;
    const RunReport report = ExportMasters(session, host);
    ASSERT_TRUE(report.written) << report.failure;
    EXPECT_TRUE(test::ReadFile(out / "Master.xml") ==
                WithNullsLast(Engine::kPostgresql,
                              test::ReadFile(test::TestData("exports/golden/Master.xml"))))
        << "Master.xml differs from the golden file with the Null unit last";
  }
  EngineDatabase db(Engine::kPostgresql,
                    {test::ReadFile(test::TestData("exports/daybook/fixture.sql"))});
  test::TempDir out;
  ExportSession session(test::SettingsFor(db.connect_text() + fetch, out.path()));
  test::RecordingHost host;
  const RunReport report = ExportDayBook(session, test::DayBookOf(session, "10/04/26", "12/04/26"), host);
  ASSERT_TRUE(report.written) << report.failure;
  test::ExpectSameAsGolden(test::ReadFile(out / "Transaction.xml"),
                           "exports/golden/Transaction.xml");
  EXPECT_EQ(report.problems.size(), 7u) << ::testing::PrintToString(report.problems);
  for (const std::string last : {"Processing Sales 4 of 4", "Processing Receipt 2 of 2"})
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), last), host.progress.end())
        << last;
}

// The Transaction.xml of a day-book run over the range; empty when the run
// did not write it (a test failure).
std::string DayBookFile(const EngineDatabase& db, const std::string& from, const std::string& to) {
  test::TempDir out;
  ExportSession session(test::SettingsFor(db.connect_text(), out.path()));
  test::RecordingHost host;
  const RunReport report = ExportDayBook(session, test::DayBookOf(session, from, to), host);
  EXPECT_TRUE(report.written) << report.failure;
  return report.written ? test::ReadFile(out / "Transaction.xml") : std::string();
}

// Bills and vouchers that share a date, stored out of the order of their
// keys: each engine would give them in an order of its own; they come out
// by date and then by key, so the files are the same bytes on every engine.
TEST(TiesOnEveryEngine, BillsAndVouchersOfOneDateComeOutInTheOrderOfTheirKeys) {
  const std::string ties =
      "insert into billingmaster values (23, 'T/23', '2026-04-15 00:00:00', 1, 1, null, 300);"
      "insert into billingmaster values (21, 'T/21', '2026-04-15 00:00:00', 2, 1, null, 100);"
      "insert into billingmaster values (24, 'T/24', '2026-04-14 00:00:00', 3, 1, null, 400);"
      "insert into billingmaster values (22, 'T/22', '2026-04-15 00:00:00', 3, 1, null, 200);"
      "insert into voucher_p values (13, '2026-04-15 00:00:00', 'tie', 'V-13', 'Receipt');"
      "insert into voucher_p values (11, '2026-04-15 00:00:00', 'tie', 'V-11', 'Receipt');"
      "insert into voucher_p values (12, '2026-04-15 00:00:00', 'tie', 'V-12', 'Receipt');";
  std::string first;
  for (const Engine e : test::AllEngines()) {
    SCOPED_TRACE(test::EngineName(e));
    EngineDatabase db(e, {test::ReadFile(test::TestData("exports/daybook/fixture.sql"))});
    db.Exec(ties);
    const std::string file = DayBookFile(db, "10/04/26", "20/04/26");
    std::vector<std::size_t> at;
    for (const char* number : {"T/24", "T/21", "T/22", "T/23", "V-11", "V-12", "V-13"})
      at.push_back(file.find(std::string("<VOUCHERNUMBER>") + number + "</VOUCHERNUMBER>"));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << ::testing::PrintToString(at);
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);
    if (first.empty())
      first = file;
    else
      EXPECT_TRUE(file == first) << "the file differs from SQLite's";
  }
}

// The party names in CHAR(60) columns (PostgreSQL pads them) and the line
// amounts in single-precision ones (MariaDB's text of one has six digits):
// both servers give one file, with the names unpadded and the amount in
// the shortest text of its value.
TEST(SingleAndFixedColumns, BothServersGiveOneFile) {
  std::vector<std::string> files;
  for (const Engine e : test::ServerEngines()) {
    SCOPED_TRACE(test::EngineName(e));
    EngineDatabase db(e, {test::ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "demo/demo.sql")});
    db.Exec(e == Engine::kPostgresql
                ? "alter table customerdetail alter column cname type char(60);"
                  "alter table billingdetail alter column amt type real;"
                : "alter table customerdetail modify cname char(60);"
                  "alter table billingdetail modify amt float;");
    db.Exec("update billingdetail set amt = 1234567.875 where id = 11;");
    files.push_back(DayBookFile(db, "01/04/26", "30/04/26"));
    EXPECT_NE(files.back().find("<AMOUNT>1234567.9</AMOUNT>"), std::string::npos);
    EXPECT_NE(files.back().find("<PARTYNAME>Gomes D&#233;cor Studio</PARTYNAME>"),
              std::string::npos);
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0] == files[1]) << "PostgreSQL's file differs from MariaDB's";
}

INSTANTIATE_TEST_SUITE_P(Engines, OnEachEngine, ::testing::ValuesIn(test::AllEngines()),
                         test::EngineNamer());

}  // namespace
}  // namespace tally
