// Values no one meant to be there: SQL in a key column, a 1 MB address,
// control characters in a name.

#include <gtest/gtest.h>

#include <algorithm>

#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"
#include "faults/fault_support.h"
#include "servers/engines.h"
#include "support/xml_check.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;

std::string DayBookFixture() {
  return test::ReadFile(test::TestData("exports/daybook/fixture.sql"));
}

RunReport RunDayBook(const std::string& connect, const std::filesystem::path& out) {
  ExportSession session(test::SettingsFor(connect, out));
  test::RecordingHost host;
  return ExportDayBook(session, test::DayBookOf(session, "10/04/26", "12/04/26"), host);
}

// SQLite lets a text stand in an integer column. Bill S/004 has no party
// code (Null) in the fixture; here its codes are SQL. Joined into the lookup
// "ccode=1 or 1=1 and addcode=..." would find a party, and the second
// statement would drop a table; as values they find nothing, as a Null does.
TEST(HostileValues, SqlInAKeyColumnFindsNothingAsANullDoes) {
  test::SqliteFixture db({DayBookFixture(),
                          "update billingmaster set ccode = '1 or 1=1', "
                          "addcode = '1; drop table customerdetail' where billid = 4;"});
  test::TempDir out;
  const RunReport report = RunDayBook(db.connect_text(), out.path());
  ASSERT_TRUE(report.written) << report.failure;
  const std::string file = test::ReadFile(out / "Transaction.xml");
  test::ExpectSameAsGolden(file, "exports/golden/Transaction.xml");

  db::Connection c(db.connect_text());
  db::Recordset rs;
  rs.Open(c, "select count(*) as n from customerdetail");
  EXPECT_EQ(rs.Field("n").Integer(), 4);
}

// A text that the day-book reads but does not write (a party's phone) loses
// nothing there and is not named; the masters, which write it, name it.
TEST(HostileValues, AControlCharacterInATextNotWrittenIsNoProblem) {
  test::SqliteFixture db(
      {DayBookFixture(), "update customerdetail set hphone = '022' || char(7);"});
  test::TempDir out;
  const RunReport day_book = RunDayBook(db.connect_text(), out.path());
  ASSERT_TRUE(day_book.written) << day_book.failure;
  for (const std::string& p : day_book.problems)
    EXPECT_EQ(p.find("hphone"), std::string::npos) << p;
  test::ExpectSameAsGolden(test::ReadFile(out / "Transaction.xml"),
                           "exports/golden/Transaction.xml");

  ExportSession session(test::SettingsFor(db.connect_text(), out.path()));
  test::RecordingHost host;
  const RunReport masters = ExportMasters(session, host);
  ASSERT_TRUE(masters.written) << masters.failure;
  EXPECT_NE(std::find(masters.problems.begin(), masters.problems.end(),
                      "customerdetail.hphone of ccode 1, addcode 1 holds a character that XML "
                      "cannot carry (U+0007); the file has the text without it"),
            masters.problems.end())
      << ::testing::PrintToString(masters.problems);
}

// A name with control characters and the two characters U+FFFE and U+FFFF,
// and an address of a megabyte.
const char* kHugeAndControl = R"(
insert into customertype values (-1, 0, 'Sundry Debtors');
insert into customerdetail values
  (1, 1, 'Bell' || char(7) || ' Esc' || char(27) || char(1) || ' Tab' || char(9) || 'New' || char(10) ||
   'Line' || char(13) || char(31) || 'End' || char(65534) || char(65535), printf('%.*c', 1048576, 'x') || ' end', 'Dadar', 'Mumbai',
   'Maharashtra', '400014', NULL, NULL, 'Sundry Debtors');
)";

class HostileValuesOnEachEngine : public ::testing::TestWithParam<Engine> {};

TEST_P(HostileValuesOnEachEngine, AHugeAddressAndControlCharactersAreWrittenAndTheFileReads) {
  EngineDatabase db(GetParam(), {kHugeAndControl});
  test::TempDir out;
  ExportSession session(test::SettingsFor(db.connect_text(), out.path()));
  test::RecordingHost host;
  const RunReport report = ExportMasters(session, host);
  ASSERT_TRUE(report.written) << report.failure;
  // The characters XML cannot hold are left out, and the text that held them
  // is named with its row; tab, line feed and carriage return are kept as
  // references.
  EXPECT_EQ(report.problems,
            std::vector<std::string>{
                "customerdetail.cname of ccode 1, addcode 1 holds characters that XML cannot carry "
                "(U+0007, U+001B, U+0001, U+001F, U+FFFE, U+FFFF); the file has the text without "
                "them"});
  const std::string file = test::ReadFile(out / "Master.xml");
  EXPECT_NE(file.find("<LEDGER NAME=\"Bell Esc Tab&#9;New&#10;Line&#13;End\" RESERVEDNAME=\"\">"),
            std::string::npos);
  EXPECT_NE(file.find("<ADDRESS>" + std::string(1048576, 'x') + " end</ADDRESS>\r\n"),
            std::string::npos)
      << "the address is not whole";
  test::ExpectWellFormedTallyXml(file, "Master.xml");
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileValuesOnEachEngine,
                         ::testing::ValuesIn(test::AllEngines()), test::EngineNamer());

}  // namespace
}  // namespace tally
