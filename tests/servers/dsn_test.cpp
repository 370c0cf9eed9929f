// The data source "Office" pointed at each server with the odbc.ini lines of
// the README: the program's default connection text reaches it, and the
// session it gets cannot write.

#include <cstdlib>

#include <gtest/gtest.h>

#include "exports/masters/master_run.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;

std::string OdbcIni(Engine e, const test::Server& server, const std::string& database) {
  if (e == Engine::kPostgresql)
    return "[Office]\n"
           "Driver       = PostgreSQL Unicode\n"
           "Servername   = 127.0.0.1\n"
           "Port         = " +
           server.port +
           "\n"
           "Database     = " +
           database +
           "\n"
           "Username     = tally\n"
           "Password     =\n"
           "BoolsAsChar  = 0\n"
           "CommLog      = 0\n"
           "pqopt        = options=-cdefault_transaction_read_only=on\n";
  return "[Office]\n"
         "Driver        = MariaDB Unicode\n"
         "Server        = 127.0.0.1\n"
         "Port          = " +
         server.port +
         "\n"
         "Database      = " +
         database +
         "\n"
         "User          = tally\n"
         "Password      =\n"
         "READ_TIMEOUT  = 60\n"
         "WRITE_TIMEOUT = 60\n"
         "InitStmt      = SET SESSION TRANSACTION READ ONLY\n";
}

// The master run of a session: its file written and nothing found.
void ExpectCleanMasterRun(ExportSession& session) {
  test::RecordingHost host;
  const RunReport report = ExportMasters(session, host);
  ASSERT_TRUE(report.written) << report.failure;
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
}

// The program's default connection text, the data source Office; the
// files written in dir.
Settings OfficeSettings(const test::TempDir& dir) {
  Settings s;  // DSN=Office
  s.out_dir = dir.path();
  return s;
}

class DataSourceOffice : public ::testing::TestWithParam<Engine> {};

TEST_P(DataSourceOffice, ReachesTheServerReadOnly) {
  test::EngineDatabase db(GetParam(), {});
  test::TempDir dir;
  test::WriteFile(dir / "odbc.ini", OdbcIni(GetParam(), test::SharedServer(GetParam()), db.name()));
  // The driver manager reads the user's data sources from here.
  ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

  ExportSession session(OfficeSettings(dir));
  ExpectCleanMasterRun(session);
  test::ExpectSameAsGolden(test::ReadFile(dir / "Master.xml"), "exports/golden/Master-empty.xml");

  db::Recordset rs;
  try {
    rs.Open(session.connection(), "create table written (i integer)");
    ADD_FAILURE() << "the session could write";
  } catch (const db::Error& e) {
    EXPECT_EQ(e.sqlstate(), "25006") << e.driver_message();
  }
}

TEST(DataSourceOfficeOnPostgresql, KeepsItsOwnChoiceOfNotReadingThroughACursor) {
  // The program reads through a cursor (UseDeclareFetch=1) unless the data
  // source, or the connection text, says otherwise.
  test::EngineDatabase db(Engine::kPostgresql, {});
  test::TempDir dir;
  test::WriteFile(dir / "odbc.ini",
                  OdbcIni(Engine::kPostgresql, test::SharedServer(Engine::kPostgresql), db.name()) +
                      "UseDeclareFetch = 0\n");
  ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
  db::Connection c("DSN=Office");
  db::Recordset rs;
  rs.Open(c, "select 1 as one");
  EXPECT_EQ(rs.row_count_source(), db::RowCountSource::kCursorRowCount);
}

TEST(DataSourceOfficeOnMariadb, TextsComeInTheCharacterSetItNames) {
  // A data source that names another character set than UTF-8 has its
  // texts read through the driver's conversion, not taken as UTF-8 bytes.
  test::EngineDatabase db(Engine::kMariadb,
                          {"insert into unit (unit_code, uname) values (1, 'Caf\xC3\xA9');"});
  test::TempDir dir;
  test::WriteFile(dir / "odbc.ini",
                  OdbcIni(Engine::kMariadb, test::SharedServer(Engine::kMariadb), db.name()) +
                      "CHARSET = latin1\n");
  ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
  ExportSession session(OfficeSettings(dir));
  ExpectCleanMasterRun(session);
  EXPECT_NE(test::ReadFile(dir / "Master.xml").find("<UNIT NAME=\"Caf&#233;\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, DataSourceOffice, ::testing::ValuesIn(test::ServerEngines()),
                         test::EngineNamer());

}  // namespace
}  // namespace tally
