// What the data access layer relies on, on each engine through its own ODBC
// driver with the connection text the README gives for it.

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "servers/engines.h"
#include "source_db/database.h"

namespace tally::db {
namespace {

using test::Engine;
using test::EngineDatabase;

const char* kRows = R"(
insert into billingmaster values
  (1, 'B-1', '2020-05-12 10:30:00', 1, 1, 'Ab&c', 12.50),
  (2, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, 101, '2020-05-13 00:00:00', 3, 1, 'D' || char(233) || 'cor ' || char(8377) || ' ' || char(128512), -3);
insert into sundrymaster values (1, 'Tax', 1, 0), (2, 'Freight', 0, 1), (3, 'Other', NULL, NULL);
)";

class Driver : public ::testing::TestWithParam<Engine> {
 protected:
  Driver() : db_(GetParam(), {kRows}), c_(db_.connect_text()) {}

  EngineDatabase db_;
  Connection c_;
};

TEST_P(Driver, KnowsTheRowCountAtOnceWithoutReadingAhead) {
  Recordset rs;
  rs.Open(c_, "select billid from billingmaster order by billid");
  EXPECT_EQ(rs.RowCount(), 3);
  // Where each driver tells the count of a select; the SQLite driver,
  // stepping through a result as it is fetched, and psqlODBC, reading
  // through a cursor, do not, and a query counts the rows.
  const RowCountSource expected[] = {RowCountSource::kCounted, RowCountSource::kCounted,
                                     RowCountSource::kRowCount};
  EXPECT_EQ(rs.row_count_source(), expected[static_cast<int>(GetParam())]);
  int n = 0;
  for (; !rs.AtEnd(); rs.MoveNext()) ++n;
  EXPECT_EQ(n, 3);
  rs.Open(c_, "select billid from billingmaster where billid > 99");
  EXPECT_TRUE(rs.AtEnd());
  EXPECT_EQ(rs.RowCount(), 0);
}

TEST(PostgresqlSession, ReadsThroughACursorUnlessTheUserSaysOtherwise) {
  EngineDatabase db(Engine::kPostgresql, {kRows});
  const struct {
    std::string options;
    RowCountSource source;
  } cases[] = {
      {"", RowCountSource::kCounted},  // the program's UseDeclareFetch=1
      {";UseDeclareFetch=0", RowCountSource::kCursorRowCount},
      {";B6=0", RowCountSource::kCursorRowCount},
  };
  for (const auto& c : cases) {
    Connection connection(db.connect_text() + c.options);
    Recordset rs;
    rs.Open(connection, "select billid from billingmaster order by billid");
    EXPECT_EQ(rs.row_count_source(), c.source) << c.options;
    std::vector<std::string> keys;
    for (; !rs.AtEnd(); rs.MoveNext()) keys.push_back(rs.Field("billid").Joined());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"})) << c.options;
  }
}

TEST_P(Driver, GivesEachKindOfValueAsSQLiteDoes) {
  Recordset rs;
  rs.Open(c_, "select billid, billno, billdt, remarks, netamt from billingmaster order by billid");
  EXPECT_EQ(rs.Field("BILLID"), Value(std::int64_t{1}));
  EXPECT_EQ(rs.Field("billno"), Value(std::string("B-1")));
  EXPECT_EQ(rs.Field("billdt"), Value(Timestamp{2020, 5, 12, 10, 30, 0}));
  EXPECT_EQ(rs.Field("netamt").Joined(), "12.5");  // not 12.500000
  EXPECT_EQ(rs.Field("Remarks"), Value(std::string("Ab&c")));
  rs.MoveNext();
  for (const char* col : {"billno", "billdt", "remarks", "netamt"})
    EXPECT_TRUE(rs.Field(col).IsNull()) << col;
  rs.MoveNext();
  EXPECT_EQ(rs.Field("billno").Joined(), "101");
  EXPECT_EQ(rs.Field("netamt").Joined(), "-3");
  // Wide-character reads: outside Latin-1, and outside the 16-bit plane.
  EXPECT_EQ(rs.Field("remarks").Joined(),
            "D\xC3\xA9"
            "cor \xE2\x82\xB9 \xF0\x9F\x98\x80");

  // A flag (boolean, smallint) is the number 1 or 0 on every engine.
  rs.Open(c_, "select sm_code, percentage from sundrymaster order by sm_code");
  EXPECT_EQ(rs.Field("percentage").Integer(), 1);
  EXPECT_TRUE(rs.Field("percentage").IsNumber());
  rs.MoveNext();
  EXPECT_EQ(rs.Field("percentage").Integer(), 0);
  rs.MoveNext();
  EXPECT_TRUE(rs.Field("percentage").IsNull());
}

TEST_P(Driver, RunsAPreparedLookupWhileTheDrivingQueryIsOpen) {
  Recordset outer, inner;
  outer.Open(c_, "select billid, billno from billingmaster order by billid");
  inner.Prepare(c_, "select remarks from billingmaster where billid=?");
  std::vector<std::string> seen;
  for (; !outer.AtEnd(); outer.MoveNext()) {
    inner.Execute({outer.Field("billid")});
    seen.push_back(inner.AtEnd() ? "(none)" : inner.Field("remarks").Joined());
    inner.Execute({outer.Field("billno")});  // a text key that is no number finds nothing
    seen.push_back(inner.AtEnd() ? "(none)" : inner.Field("remarks").Joined());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Ab&c", "(none)", "", "(none)",
                                            "D\xC3\xA9"
                                            "cor \xE2\x82\xB9 \xF0\x9F\x98\x80",
                                            "(none)"}));
}

// A row is fetched into a buffer for each column, a text's buffer first
// room for a short one: a text that fills it, that outgrows it by one unit
// or by a character of several, or that is longer than any room reads whole,
// and so do the shorter ones after it and the Nulls between them.
TEST_P(Driver, TextsOfEveryLengthReadWholeAmongNulls) {
  const struct {
    const char* stored;  // SQLite's SQL for remarks
    std::string read;
  } cases[] = {
      {"printf('%.*c', 31, 'a')", std::string(31, 'a')},
      {"printf('%.*c', 32, 'b')", std::string(32, 'b')},
      {"NULL", ""},
      {"printf('%.*c', 30, 'c') || char(8377)", std::string(30, 'c') + "\xE2\x82\xB9"},
      {"printf('%.*c', 31, 'd') || char(128512)", std::string(31, 'd') + "\xF0\x9F\x98\x80"},
      {"'short'", "short"},
      {"printf('%.*c', 5000, 'e') || char(233)", std::string(5000, 'e') + "\xC3\xA9"},
      {"printf('%.*c', 70, 'f')", std::string(70, 'f')},
      {"''", ""},
      {"printf('%.*c', 200, 'g')", std::string(200, 'g')},
  };
  std::string rows = "insert into billingmaster values ";
  int id = 100;
  for (const auto& k : cases) {
    if (id > 100) rows += ", ";
    // Every other bill has no number: Nulls on both sides of each text.
    rows += "(" + std::to_string(id) + ", " + (id % 2 == 0 ? "NULL" : "'B-" + std::to_string(id) + "'") +
            ", NULL, NULL, NULL, " + k.stored + ", " + (id % 2 == 0 ? "1.5" : "NULL") + ")";
    ++id;
  }
  EngineDatabase db(GetParam(), {rows + ";"});
  Connection c(db.connect_text());
  Recordset rs;
  rs.Open(c, "select billid, billno, remarks, netamt from billingmaster where billid >= 100 "
             "order by billid");
  id = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    ASSERT_FALSE(rs.AtEnd());
    EXPECT_EQ(rs.Field("billid"), Value(std::int64_t{id}));
    if (id % 2 == 0) {
      EXPECT_TRUE(rs.Field("billno").IsNull());
      EXPECT_EQ(rs.Field("netamt").Joined(), "1.5");
    } else {
      EXPECT_EQ(rs.Field("billno").Joined(), "B-" + std::to_string(id));
      EXPECT_TRUE(rs.Field("netamt").IsNull());
    }
    if (std::string(k.stored) == "NULL")
      EXPECT_TRUE(rs.Field("remarks").IsNull());
    else
      EXPECT_EQ(rs.Field("remarks"), Value(k.read));
    rs.MoveNext();
    ++id;
  }
  EXPECT_TRUE(rs.AtEnd());
}

TEST_P(Driver, TranslatesDateLiteralsForTheEngine) {
  Recordset rs;
  rs.Open(c_, "select billid from billingmaster where billdt>=#05/13/20# and billdt<=#05/13/20#");
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Field("billid").Joined(), "3");
  // Midnight of the to day: a bill later that day is outside the range.
  rs.Open(c_, "select billid from billingmaster where billdt>=#05/12/20# and billdt<=#05/12/20#");
  EXPECT_TRUE(rs.AtEnd());
  rs.Open(c_, "select billid from billingmaster where billdt>=#05/12/20# and billdt<=#05/13/20#");
  EXPECT_EQ(rs.RowCount(), 2);
}

// On the servers only: the SQLite driver has no read-only session, and a
// SQLite writer waits for the reader's lock.
class ServerSession : public Driver {};

TEST_P(ServerSession, TheDocumentedConnectionTextGivesAReadOnlySession) {
  Recordset rs;
  try {
    rs.Open(c_, "create table written (i integer)");
    FAIL() << "the session could write";
  } catch (const Error& e) {
    EXPECT_EQ(e.sqlstate(), "25006") << e.driver_message();
  }
}

TEST_P(ServerSession, ARunSeesOneStateOfTheDatabase) {
  const auto count = [this] {
    Recordset rs;
    rs.Open(c_, "select count(*) as n from billingmaster");
    return rs.Field("n").Integer().value_or(-1);
  };
  {
    Snapshot snapshot(c_);
    EXPECT_EQ(count(), 3);
    db_.Exec("insert into billingmaster (billid) values (4);");
    EXPECT_EQ(count(), 3) << "a row added during the run is seen by it";
  }
  EXPECT_EQ(count(), 4);
}

// psqlODBC left to itself wraps every statement of a transaction in a
// savepoint of its own (two more round trips each). The server's log, with
// the statements of this session in it, tells what the driver sent.
TEST(PostgresqlSession, ReadsWithoutASavepointPerStatement) {
  EngineDatabase db(Engine::kPostgresql, {kRows});
  const auto log = test::SharedServer(Engine::kPostgresql).state / "log";
  std::string text = db.connect_text();
  const auto at = text.find("pqopt={"), end = text.find('}', at);
  ASSERT_NE(end, std::string::npos) << text;
  text.replace(at, end + 1 - at,
               "pqopt={options='-cdefault_transaction_read_only=on -clog_statement=all'}");
  const auto logged_before = std::filesystem::file_size(log);

  Connection c(text);
  {
    Snapshot snapshot(c);
    Recordset rs;
    rs.Open(c, "select billid from billingmaster order by billid");
    EXPECT_EQ(rs.RowCount(), 3);
    try {
      rs.Open(c, "select nothing from nowhere");
      FAIL() << "a query of a table that is not there ran";
    } catch (const Error& e) {
      EXPECT_NE(e.driver_message().find("nowhere"), std::string::npos) << e.driver_message();
    }
    // The failure ended the read transaction; the next query runs.
    rs.Open(c, "select billno from billingmaster where billid=1");
    EXPECT_EQ(rs.Field("billno").Joined(), "B-1");
  }
  std::ifstream in(log, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(logged_before));
  const std::string logged{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(logged.find("select billno from billingmaster"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("SAVEPOINT"), std::string::npos) << logged;
}

// A run leaves no file outside its folder: psqlODBC, registered as Debian
// does with its driver-wide communication log on, writes a line to
// /tmp/psqlodbc_<program>_<user><pid>.log at every disconnecting, whatever
// the connection text says. With the text of the README (CommLog=0) and
// without a word of the log.
TEST(PostgresqlSession, ARunLeavesNoLogOfTheDriver) {
  EngineDatabase db(Engine::kPostgresql, {});
  const std::string readme = db.connect_text();
  std::string plain = readme;
  const auto at = plain.find("CommLog=0;");
  ASSERT_NE(at, std::string::npos) << plain;
  plain.erase(at, std::string("CommLog=0;").size());
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string user = pw->pw_name;
  const auto files_in_tmp = [] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
      names.insert(entry.path().filename().string());
    return names;
  };
  for (const auto& text : {readme, plain}) {
    SCOPED_TRACE(text);
    test::TempDir out;
    const auto before = files_in_tmp();
    const auto r = test::RunProgram({"masters", "--connect", text, "--out", out.path().string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Other programs may make files in /tmp meanwhile: only those that
    // name this run's process are its own.
    const std::string own = user + std::to_string(r.pid) + ".log";
    for (const auto& name : files_in_tmp())
      EXPECT_FALSE(!before.contains(name) && name.ends_with(own)) << name;
  }
}

// A single-precision column (PostgreSQL real, MariaDB FLOAT) gives the
// shortest text that reads back as its value, the same on both servers;
// a fixed-length text (CHAR(n)) comes without its padding, a variable one
// with every blank it has.
TEST_P(ServerSession, SingleValuesAndFixedTextsAreTheSameOnBothServers) {
  const bool pg = GetParam() == Engine::kPostgresql;
  db_.Exec(std::string("create table kinds (k integer, r ") + (pg ? "real" : "float") +
           ", d double precision, c char(12), v varchar(12));");
  const struct {
    const char* stored;  // as SQL
    const char* single;
    const char* as_double;
  } numbers[] = {
      {"1234567.875", "1234567.9", "1234567.875"},  // MariaDB's own text: 1234570
      {"0.1", "0.1", "0.1"},
      {"-2.5", "-2.5", "-2.5"},
      {"16777217", "16777216", "16777217"},
      {"100.125", "100.125", "100.125"},
      {"0.000123", "0.000123", "0.000123"},
      {"NULL", "", ""},
  };
  const struct {
    const char* stored;
    const char* fixed;
    const char* variable;
  } texts[] = {
      {"'Sundry'", "Sundry", "Sundry"},
      {"'  two  '", "  two", "  two  "},
      {"''", "", ""},
  };
  std::string insert;
  int k = 0;
  for (const auto& n : numbers)
    insert += "insert into kinds values (" + std::to_string(k++) + ", " + n.stored + ", " +
              n.stored + ", null, null);";
  for (const auto& t : texts)
    insert += "insert into kinds values (" + std::to_string(k++) + ", null, null, " + t.stored +
              ", " + t.stored + ");";
  db_.Exec(insert);
  Recordset rs;
  rs.Open(c_, "select k, r, d, c, v from kinds order by k");
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.stored);
    EXPECT_EQ(rs.Field("r").Joined(), n.single);
    EXPECT_EQ(rs.Field("d").Joined(), n.as_double);
    rs.MoveNext();
  }
  for (const auto& t : texts) {
    SCOPED_TRACE(t.stored);
    EXPECT_EQ(rs.Field("c").Joined(), t.fixed);
    EXPECT_EQ(rs.Field("v").Joined(), t.variable);
    rs.MoveNext();
  }
  EXPECT_TRUE(rs.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(Engines, Driver, ::testing::ValuesIn(test::AllEngines()),
                         test::EngineNamer());
INSTANTIATE_TEST_SUITE_P(Engines, ServerSession, ::testing::ValuesIn(test::ServerEngines()),
                         test::EngineNamer());

}  // namespace
}  // namespace tally::db
