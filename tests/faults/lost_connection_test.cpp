// The database server goes away in the middle of a run: the run ends at once
// with the lost connection said, and the previous file stays as it was.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"
#include "faults/fault_support.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;
using test::PrivateServer;
using test::TriggerHost;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kPrevious = "the previous file\r\n";
// The last line of a database that could not be opened.
constexpr const char* kCheckTheConnection =
    "\nCheck the connection text given with --connect (the database, server, user and password it "
    "names); see the README.\n";

struct OutputRun {
  OutputRun(const std::string& connect_text, const std::string& file_name) : name(file_name) {
    test::WriteFile(out / name, kPrevious);
    session.emplace(test::SettingsFor(connect_text, out.path()));
  }
  // The previous file is as it was, and nothing else is in the folder.
  void ExpectNothingLost() const {
    EXPECT_EQ(test::ReadFile(out / name), kPrevious);
    EXPECT_EQ(test::FilesIn(out.path()), std::set<std::string>{name});
  }

  test::TempDir out;
  std::string name;
  std::optional<ExportSession> session;
};

// A password, s3cr;et}pw, that holds a ";" and a "}", braced as a connection
// text must.
constexpr const char* kBracedSecret = "{s3cr;et}}pw}";

class LostConnection : public ::testing::TestWithParam<Engine> {
 protected:
  LostConnection() { Start(); }
  // A server of the test's own with the demo rows: again, for another run
  // once it has been stopped.
  void Start() {
    db_.reset();
    server_.emplace(GetParam());
    db_.emplace(server_->server(), std::vector<std::string>{test::DemoRows()});
  }
  void StopServer() { server_->Control("stop"); }

  // The database's connection text with a password that the server takes:
  // PostgreSQL's test server trusts every client and asks for none; MariaDB's
  // is given a user who has it.
  std::string ConnectWithPassword() const {
    std::string connect = db_->connect_text();
    if (GetParam() == Engine::kPostgresql) return connect + ";Password=" + kBracedSecret;
    // Exec splits its statements at ";": the user is made with the password's
    // hash (mysql_native_password: "*" and SHA1(SHA1(password)) in hex).
    db_->Exec("create user if not exists pw@'127.0.0.1' identified by password "
             "'*BA03BDC0FD0CB6EE5A1F284CA975154B613B660F';");
    db_->Exec("grant select on `" + db_->name() + "`.* to pw@'127.0.0.1';");
    const std::string plain = "User=tally;Password=";
    const auto at = connect.find(plain);
    EXPECT_NE(at, std::string::npos) << connect;
    if (at != std::string::npos)
      connect.replace(at, plain.size(), std::string("User=pw;Password=") + kBracedSecret);
    return connect;
  }
  // Neither the password nor a piece of it.
  static void ExpectNoSecret(const std::string& shown) {
    for (const char* piece : {"s3cr", "et}pw", "}}pw"})
      EXPECT_THAT(shown, ::testing::Not(HasSubstr(piece))) << shown;
  }

  std::optional<PrivateServer> server_;
  std::optional<EngineDatabase> db_;
};

// The server stops in the middle of each run: the master run's while the
// stock groups are written (the one query left, the stock items, finds the
// connection gone: taken for a query that merely failed, it would leave that
// section out of a file that still replaced the old one), the day-book run's
// while the sales are written. The run ends where the loss was met, without
// trying the sections after it, shows no secret, and the previous file stays.
TEST_P(LostConnection, ARunEndsAndKeepsThePreviousFile) {
  const struct {
    std::string file, stopped_in;
    std::function<RunReport(ExportSession&, RunHost&)> run;
  } runs[] = {
      {"Master.xml", "Processing Item Groups ",
       [](ExportSession& s, RunHost& h) { return ExportMasters(s, h); }},
      {"Transaction.xml", "Processing Sales ",
       [](ExportSession& s, RunHost& h) {
         return ExportDayBook(s, test::DayBookOf(s, "01/04/26", "30/04/26"), h);
       }},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.file);
    if (&c != &runs[0]) Start();
    OutputRun run(ConnectWithPassword(), c.file);
    TriggerHost host(c.stopped_in, [this] { StopServer(); });
    const RunReport report = c.run(*run.session, host);
    ASSERT_TRUE(host.fired);
    EXPECT_FALSE(report.written) << ::testing::PrintToString(report.problems);
    EXPECT_THAT(report.failure, StartsWith("The connection to the database was lost: ["));
    ExpectNoSecret(report.failure + ::testing::PrintToString(report.problems) +
                   ::testing::PrintToString(host.progress));
    const auto first = std::find_if(host.progress.begin(), host.progress.end(),
                                    [&c](const std::string& p) { return p.starts_with(c.stopped_in); });
    for (auto p = first; p != host.progress.end(); ++p) EXPECT_THAT(*p, StartsWith(c.stopped_in));
    run.ExpectNothingLost();
  }
}

TEST_P(LostConnection, AServerThatIsDownFailsTheCommandAtTheStart) {
  const std::string connect = ConnectWithPassword();
  std::string shown = connect;
  shown.replace(shown.find(kBracedSecret), std::string(kBracedSecret).size(), "***");
  StopServer();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"masters"},
        std::vector<std::string>{"daybook", "--from", "01/04/26", "--to", "30/04/26"}}) {
    test::TempDir out;
    test::WriteFile(out / "Master.xml", kPrevious);
    test::WriteFile(out / "Transaction.xml", kPrevious);
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--connect", connect, "--out", out.path().string()});
    const auto result = test::RunProgram(args);
    EXPECT_EQ(result.status, 1) << command[0] << ": " << result.out << result.err;
    // Standard error is the database not opened, the driver's words (which
    // differ by engine, on one line or more) and what to do; nothing else.
    const std::string opened = "tallyimport: cannot open the database (" + shown + "): [";
    EXPECT_EQ(result.err.substr(0, opened.size()), opened) << result.err;
    EXPECT_TRUE(result.err.ends_with(kCheckTheConnection)) << result.err;
    EXPECT_EQ(result.out, "");
    ExpectNoSecret(result.out + result.err);
    EXPECT_EQ(test::ReadFile(out / "Master.xml"), kPrevious);
    EXPECT_EQ(test::ReadFile(out / "Transaction.xml"), kPrevious);
  }
}

// A server that stops answering without closing anything (frozen): while
// the run connects, or in the middle of either run, the run ends once the
// database has not answered for --db-timeout seconds, with the previous
// file kept and no temporary file left.
TEST_P(LostConnection, AServerThatStopsAnsweringEndsTheRunWithinTheBound) {
  const struct {
    std::string command;
    std::string freeze_at;  // the progress text; empty: before the connecting
  } cases[] = {
      {"masters", ""},
      {"daybook", ""},
      {"masters", "Processing Ledgers "},
      {"daybook", "Processing Sales "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " frozen at " + (c.freeze_at.empty() ? "the start" : c.freeze_at));
    const std::string name = c.command == "masters" ? "Master.xml" : "Transaction.xml";
    test::TempDir out;
    test::WriteFile(out / name, kPrevious);
    const auto nothing_lost = [&] {
      EXPECT_EQ(test::ReadFile(out / name), kPrevious);
      EXPECT_EQ(test::FilesIn(out.path()), std::set<std::string>{name});
    };
    if (c.freeze_at.empty()) {
      server_->Control("freeze");
      std::vector<std::string> args = {c.command};
      if (c.command == "daybook") args.insert(args.end(), {"--from", "01/04/26", "--to", "30/04/26"});
      args.insert(args.end(), {"--connect", db_->connect_text(), "--out", out.path().string(),
                               "--db-timeout", "2"});
      const auto r = test::RunProgram(args);
      server_->Control("thaw");
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      const std::string opened = "tallyimport: cannot open the database (";
      EXPECT_EQ(r.err.substr(0, opened.size()), opened) << r.err;
      EXPECT_THAT(r.err, HasSubstr("): [HYT00] The database did not answer for 2 s (native 0)"));
      EXPECT_TRUE(r.err.ends_with(kCheckTheConnection)) << r.err;
      EXPECT_EQ(r.out, "");
      nothing_lost();
      continue;
    }
    Settings settings = test::SettingsFor(db_->connect_text(), out.path());
    settings.db_timeout = std::chrono::seconds(2);
    ExportSession session(settings);
    TriggerHost host(c.freeze_at, [this] { server_->Control("freeze"); });
    const RunReport report =
        c.command == "masters"
            ? ExportMasters(session, host)
            : ExportDayBook(session, test::DayBookOf(session, "01/04/26", "30/04/26"), host);
    server_->Control("thaw");
    ASSERT_TRUE(host.fired);
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.failure, "The database did not answer for 2 s");
    nothing_lost();
  }
}

// A SQLite file that another program keeps locked (a write transaction left
// open): the run ends once it has waited --db-timeout seconds, once (the
// driver would wait as long again while it connects), the previous file
// kept; reached by its driver or through the data source Office, and when
// the driver is told to wait longer. The lock
// is held by the sqlite3 shell in a process group of its own, ended by its
// id afterwards.
TEST(LockedSqliteFile, TheRunEndsOnceItHasWaitedTheBound) {
  test::SqliteFixture db({test::DemoRows()});
  test::TempDir out;
  test::WriteFile(out / "Master.xml", kPrevious);
  test::WriteFile(out / "odbc.ini",
                  "[Office]\nDriver = SQLite3\nDatabase = " + db.file().string() + "\n");
  const auto ready = out / "locked";
  const std::string script = "(echo 'begin exclusive;'; echo '.shell touch " + ready.string() +
                             "'; sleep 60) | sqlite3 '" + db.file().string() + "'";
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i) ::usleep(50 * 1000);
  const bool locked = std::filesystem::exists(ready);
  std::filesystem::remove(ready);
  const struct {
    const char* how;
    std::vector<std::string> connect;  // none: the data source Office of odbc.ini
  } cases[] = {
      {"by its driver", {"--connect", db.connect_text()}},
      {"through the data source", {}},
      {"with a longer wait of its own", {"--connect", db.connect_text() + ";Timeout=100000"}},
  };
  for (const auto& c : cases) {
    if (!locked) break;
    SCOPED_TRACE(c.how);
    std::vector<std::string> args = {"masters", "--out", out.path().string(), "--db-timeout", "2"};
    args.insert(args.end(), c.connect.begin(), c.connect.end());
    // The driver manager reads the user's data sources from ODBCINI.
    const char* user_sources = std::getenv("ODBCINI");
    const std::string kept = user_sources != nullptr ? user_sources : "";
    if (c.connect.empty()) ::setenv("ODBCINI", (out / "odbc.ini").c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    const auto r = test::RunProgram(args);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (user_sources != nullptr)
      ::setenv("ODBCINI", kept.c_str(), 1);
    else
      ::unsetenv("ODBCINI");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Did not write " + (out / "Master.xml").string() +
                         ": The database did not answer for 2 s\n");
    EXPECT_EQ(r.err, "");
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(test::ReadFile(out / "Master.xml"), kPrevious);
    EXPECT_EQ(test::FilesIn(out.path()), (std::set<std::string>{"Master.xml", "odbc.ini"}));
  }
  ::kill(-holder, SIGTERM);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(locked) << "the lock was not taken";
}

INSTANTIATE_TEST_SUITE_P(Servers, LostConnection, ::testing::ValuesIn(test::ServerEngines()),
                         test::EngineNamer());

// A MariaDB server that stops answering without closing the connection (a
// hung machine): the driver's read timeout of the connection text ends the
// run. psqlODBC has no such timeout: see the README.
TEST(LostConnectionMariadb, AServerThatStopsAnsweringEndsTheRunAfterTheReadTimeout) {
  PrivateServer server(Engine::kMariadb);
  EngineDatabase db(server.server(), {test::DemoRows()});
  std::string connect = db.connect_text();
  for (const char* key : {"READ_TIMEOUT=", "WRITE_TIMEOUT="}) {
    const auto at = connect.find(key);
    ASSERT_NE(at, std::string::npos) << key << " is not in " << connect;
    connect.replace(at, connect.find(';', at) - at, std::string(key) + "2");
  }
  OutputRun run(connect, "Master.xml");
  TriggerHost host("Processing Ledgers ", [&] { server.Control("freeze"); });
  const RunReport report = ExportMasters(*run.session, host);
  server.Control("thaw");
  ASSERT_TRUE(host.fired);
  EXPECT_FALSE(report.written) << ::testing::PrintToString(report.problems);
  EXPECT_THAT(report.failure, StartsWith("The connection to the database was lost: [08S01]"));
  EXPECT_THAT(report.failure, HasSubstr("Lost connection to server during query"));
  run.ExpectNothingLost();
}

// MariaDB's driving query read in spans of two days, a bill a day, each
// bill with a long remark, so that the reading is no more than a few records
// ahead: the server stops while the first bills are written, and the next
// span's query finds the connection gone. The run ends with the loss said,
// not as a reading that stopped, and the previous file stays.
TEST(LostConnectionMariadb, ARunEndsAmongTheSpansOfTheDrivingQuery) {
  PrivateServer server(Engine::kMariadb);
  EngineDatabase db(
      server.server(),
      {"insert into customerdetail values (1, 1, 'Party', null, null, null, null, null, null, "
       "null, 'Sundry Debtors');"
       "with recursive n(i) as (select 0 union all select i + 1 from n where i < 364) "
       "insert into billingmaster select i + 1, 'B' || i, date('2025-04-01', '+' || i || ' days') "
       "|| ' 00:00:00', 1, 1, printf('%020000d', i), 10 from n;"});
  OutputRun run(db.connect_text(), "Transaction.xml");
  Settings settings = test::SettingsFor(db.connect_text(), run.out.path());
  settings.records_per_window = 2;
  run.session.emplace(settings);
  TriggerHost host("Processing Sales ", [&] { server.Control("stop"); });
  const RunReport report =
      ExportDayBook(*run.session, test::DayBookOf(*run.session, "01/04/25", "31/03/26"), host);
  ASSERT_TRUE(host.fired);
  EXPECT_FALSE(report.written) << ::testing::PrintToString(report.problems);
  EXPECT_THAT(report.failure, StartsWith("The connection to the database was lost: ["));
  EXPECT_LT(host.progress.size(), 100u) << "the reading was not held back";
  run.ExpectNothingLost();
}

}  // namespace
}  // namespace tally
