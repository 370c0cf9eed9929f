#ifdef __linux__
#include <malloc.h>  // mallinfo2: the heap the process uses
#endif

#include <gtest/gtest.h>

#include "source_db/database.h"
#include "support/fixtures.h"

namespace tally::db {
namespace {

using test::SqliteFixture;

const char* kRows = R"(
create table t (id integer, name text, amount numeric, dt timestamp, flag boolean, note);
insert into t values (1, 'Ab&c', 12.50, '2020-05-12 10:30:00', 1, 'x');
insert into t values (2, NULL, NULL, NULL, NULL, NULL);
insert into t values (3, 'D' || char(233) || 'cor ' || char(8377), -3, '2020-05-13 00:00:00', 0, 7);
insert into t values ('3; drop table t', 'text in a number column', 1e3, 'not a date', 0, '');
)";

// A statement keeps its connection's handles: a recordset that goes after
// its connection still reads and is freed on a live connection.
TEST(Recordset, OutlivesItsConnection) {
  SqliteFixture db({kRows}, false);
  Recordset rs, prepared;
  {
    Connection c(db.connect_text());
    prepared.Prepare(c, "select name from t where id = ?");
    rs.Open(c, "select id from t order by rowid");
  }
  EXPECT_EQ(rs.Field("id"), Value(std::int64_t{1}));
  rs.MoveNext();
  EXPECT_EQ(rs.Field("id"), Value(std::int64_t{2}));
  prepared.Execute({Value(std::int64_t{1})});
  ASSERT_FALSE(prepared.AtEnd());
  EXPECT_EQ(prepared.Field("name"), Value(std::string("Ab&c")));
}

TEST(Recordset, ReadsEachKindOfValueByNameWithoutRegardToCase) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  rs.Open(c, "select * from t order by rowid");
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs.RowCount(), 4);
  EXPECT_EQ(rs.Field("ID"), Value(std::int64_t{1}));
  EXPECT_EQ(rs.Field("Name"), Value(std::string("Ab&c")));
  EXPECT_EQ(rs.Field("amount").Joined(), "12.5");
  EXPECT_EQ(rs.Field("dt"), Value(Timestamp{2020, 5, 12, 10, 30, 0}));
  EXPECT_EQ(rs.Field("flag").Number(), 1.0);
  EXPECT_THROW(rs.Field("nosuch"), MissingColumn);

  rs.MoveNext();
  for (const char* col : {"name", "amount", "dt", "flag", "note"}) EXPECT_TRUE(rs.Field(col).IsNull()) << col;

  rs.MoveNext();
  EXPECT_EQ(rs.Field("name").Joined(), "D\xC3\xA9" "cor \xE2\x82\xB9");
  EXPECT_EQ(rs.Field("amount").Joined(), "-3");

  rs.MoveNext();
  // What the cell holds comes through, not a number the driver made of it.
  EXPECT_EQ(rs.Field("id"), Value(std::string("3; drop table t")));
  EXPECT_FALSE(rs.Field("id").Number());
  EXPECT_EQ(rs.Field("dt"), Value(std::string("not a date")));
  EXPECT_EQ(rs.Field("note"), Value(std::string("")));

  rs.MoveNext();
  EXPECT_TRUE(rs.AtEnd());
  EXPECT_THROW(rs.Field("id"), MissingColumn);
}

// The same name texts asked of one recordset over queries whose columns lie
// in other places, and names asked in another order or from a reused buffer.
TEST(Recordset, ANameFindsItsColumnInEachQuery) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  const auto read = [&rs](std::initializer_list<const char*> names) {
    std::string got, buffer;
    for (const char* n : names) {
      buffer = n;  // the same storage for every name
      got += rs.Field(n).Joined() + "/" + rs.Field(buffer).Joined() + " ";
    }
    return got;
  };
  rs.Open(c, "select id, name, amount from t where id=1");
  EXPECT_EQ(read({"id", "name", "amount"}), "1/1 Ab&c/Ab&c 12.5/12.5 ");
  EXPECT_EQ(read({"amount", "id"}), "12.5/12.5 1/1 ");
  rs.Open(c, "select amount, name as id, id as name from t where id=1");
  EXPECT_EQ(read({"id", "name", "amount"}), "Ab&c/Ab&c 1/1 12.5/12.5 ");
  rs.Prepare(c, "select name as amount, amount as id from t where id=?");
  rs.Execute({Value(std::int64_t{1})});
  EXPECT_EQ(read({"id", "amount"}), "12.5/12.5 Ab&c/Ab&c ");
  EXPECT_THROW(rs.Field("name"), MissingColumn);
}

TEST(Recordset, KnowsItsRowCountAtOnceAndAnEmptyResultIsAtEnd) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  rs.Open(c, "select id from t where amount is not null");
  EXPECT_EQ(rs.RowCount(), 3);
  EXPECT_NE(rs.row_count_source(), RowCountSource::kBuffered) << "the rows were read ahead to count them";
  int n = 0;
  for (; !rs.AtEnd(); rs.MoveNext()) ++n;
  EXPECT_EQ(n, 3);
  rs.Open(c, "select id from t where 1=0");
  EXPECT_TRUE(rs.AtEnd());
  EXPECT_EQ(rs.RowCount(), 0);
}

TEST(Recordset, TwoResultsOpenOnOneConnection) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset outer, inner;
  outer.Open(c, "select id from t order by rowid");
  inner.Prepare(c, "select name from t where id=?");
  std::vector<std::string> names;
  for (; !outer.AtEnd(); outer.MoveNext()) {
    inner.Execute({outer.Field("id")});
    names.push_back(inner.AtEnd() ? "(none)" : inner.Field("name").Joined());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ab&c", "", "D\xC3\xA9" "cor \xE2\x82\xB9", "(none)"}));
}

// A recordset moved onto one that is open reads on where the moved one was,
// and the one left behind reads a query of its own again; so do rows moved
// away from.
TEST(Recordset, MovedWhileOpenReadsOnAndWhatIsLeftIsUsable) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset a, b;
  a.Open(c, "select id from t order by rowid");
  b.Open(c, "select name from t order by rowid");
  b.MoveNext();
  a = std::move(b);
  EXPECT_TRUE(a.Field("name").IsNull());
  a.MoveNext();
  EXPECT_EQ(a.Field("name").Joined(), "D\xC3\xA9" "cor \xE2\x82\xB9");
  b.Open(c, "select id from t where id=2");
  EXPECT_EQ(b.Field("id"), Value(std::int64_t{2}));

  RawRows rows, moved;
  a.Close();
  RowReader reader;
  reader.Open(c, "select name from t order by rowid");
  ASSERT_TRUE(reader.Next(rows));
  moved = std::move(rows);
  rows.Clear();
  ASSERT_TRUE(reader.Next(rows));
  rows.AppendCells(moved, 0, 1);
  EXPECT_EQ(rows.cell_count(), 2u);
  EXPECT_TRUE(rows.IsNull(0));
  EXPECT_EQ(FromWide(rows.Text(1), rows.Length(1)), "Ab&c");
}

TEST(Recordset, AKeyThatIsNullOrNotANumberFindsNothing) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  rs.Prepare(c, "select name from t where id=?");
  for (const Value& key : {Value(), Value(std::string("1 or 1=1")), Value(std::string("abc"))}) {
    rs.Execute({key});
    EXPECT_TRUE(rs.IsOpen());
    EXPECT_TRUE(rs.AtEnd()) << key.Joined();
  }
  rs.Execute({Value(std::string("1"))});  // a number kept as text is still a number
  EXPECT_EQ(rs.Field("name").Joined(), "Ab&c");
  rs.Execute({Value(1.0)});
  EXPECT_EQ(rs.Field("name").Joined(), "Ab&c");
  // Keys bound as whole numbers, then as reals, then as whole numbers again.
  rs.Prepare(c, "select id from t where amount=? order by rowid");
  std::vector<std::string> ids;
  for (const Value& key : {Value(std::int64_t{-3}), Value(12.5), Value(), Value(std::string("-3")), Value(1e3)}) {
    rs.Execute({key});
    ids.push_back(rs.AtEnd() ? "(none)" : rs.Field("id").Joined());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "(none)", "3", "3; drop table t"}));
}

TEST(Recordset, ReadsALongTextWhole) {
  SqliteFixture db({"create table big (s text); insert into big values (printf('%.*c', 1048576, 'x') || char(233));"},
                   false);
  Connection c(db.connect_text());
  Recordset rs;
  rs.Open(c, "select s from big");
  const std::string s = rs.Field("s").Joined();
  EXPECT_EQ(s.size(), 1048576u + 2);
  EXPECT_EQ(s.substr(s.size() - 3), "x\xC3\xA9");
}

// The SQLite driver drops the bytes of a text that are not UTF-8 when it
// gives it as SQL_C_WCHAR: its texts are read as their stored bytes, each
// byte that is not UTF-8 read as Windows-1252, and each such text is noted
// with its table and column, for the run to find its row by its key.
TEST(Recordset, ATextIsReadAsItsStoredBytesAndOneThatIsNotUtf8IsNoted) {
  const std::string long_prefix(1023, 'x');  // a four-byte character across the first piece
  const struct {
    const char* stored;
    Value read;
    bool noted;
  } cases[] = {
      {"cast(x'42616480' as text)", Value(std::string("Bad\xE2\x82\xAC")), true},
      {"cast(x'426164ff' as text)", Value(std::string("Bad\xC3\xBF")), true},
      {"cast(x'426164e282' as text)", Value(std::string("Bad\xC3\xA2\xE2\x80\x9A")), true},
      {"'Caf' || char(233) || ' ' || char(8377) || char(128512)",
       Value(std::string("Caf\xC3\xA9 \xE2\x82\xB9\xF0\x9F\x98\x80")), false},
      {"printf('%.*c', 1023, 'x') || char(128512) || cast(x'80' as text)",
       Value(long_prefix + "\xF0\x9F\x98\x80\xE2\x82\xAC"), true},
      {"NULL", Value(), false},
  };
  std::string rows = "create table b (id integer primary key, s text); create table nokey (s text);";
  for (const auto& c : cases)
    rows += std::string("insert into b (s) values (") + c.stored + "); insert into nokey values (" +
            c.stored + ");";
  SqliteFixture db({rows}, false);
  Connection c(db.connect_text());
  ASSERT_NE(c.non_utf8_texts(), nullptr);
  Recordset rs;
  rs.Open(c, "select b.s, n.s as other from b, nokey n where n.rowid = b.id order by b.id");
  std::vector<std::string> noted_bytes;
  for (const auto& k : cases) {
    ASSERT_FALSE(rs.AtEnd());
    EXPECT_EQ(rs.Field("s"), k.read) << k.stored;
    EXPECT_EQ(rs.Field("other"), k.read) << k.stored;
    rs.MoveNext();
  }
  const auto taken = c.non_utf8_texts()->Take();
  std::vector<std::string> found;
  for (const NotedText& t : taken.kept) {
    const auto holding = FindRowsHolding(c, t, 5);
    found.push_back(t.table + "." + holding.column + " as " + t.result_column + ": " +
                    (holding.keys.empty() ? "(none)" : holding.keys.front()));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"b.s as s: id 1", "nokey.s as other: rowid 1",
                                              "b.s as s: id 2", "nokey.s as other: rowid 2",
                                              "b.s as s: id 3", "nokey.s as other: rowid 3",
                                              "b.s as s: id 5", "nokey.s as other: rowid 5"}));
  EXPECT_TRUE(taken.more.empty());
}

// Every character of valid UTF-8 reads as the driver's own SQL_C_WCHAR text
// gives it, so that a clean run's files are what they were. Only the last
// plane, U+100000 to U+10FFFF (private use), is left out: the driver's wide
// text of it is wrong (U+100801 as U+0801), the bytes read right.
TEST(Recordset, ValidTextReadsAsTheDriversWideText) {
  SqliteFixture db({"create table cps (s text); with recursive n(i) as (select 1 union all "
                    "select i + 1 from n where i < 1048575) insert into cps select "
                    "group_concat(char(i), '') from n where i < 55296 or i > 57343 group by "
                    "i / 4096; insert into cps values ('a' || char(0) || 'b'), (''), (12.5), "
                    "(-7), (x'00ff'), ('2026-04-01 10:00:00');"},
                   false);
  Connection c(db.connect_text());
  Recordset rs;
  rs.Open(c, "select s from cps order by rowid");
  Handle wide(SQL_HANDLE_STMT, c.get(), "statement");
  SQLWCHAR query[] = {'s', 'e', 'l', 'e', 'c', 't', ' ', 's', ' ', 'f', 'r', 'o', 'm', ' ', 'c', 'p',
                      's', ' ', 'o', 'r', 'd', 'e', 'r', ' ', 'b', 'y', ' ', 'r', 'o', 'w', 'i', 'd'};
  wide.check(SQLExecDirectW(wide.get(), query, static_cast<SQLINTEGER>(std::size(query))), "run");
  std::vector<SQLWCHAR> buffer(1 << 16);
  int rows = 0;
  for (; !rs.AtEnd(); rs.MoveNext(), ++rows) {
    ASSERT_NE(wide.check(SQLFetch(wide.get()), "fetch"), SQL_NO_DATA);
    SQLLEN length = 0;
    wide.check(SQLGetData(wide.get(), 1, SQL_C_WCHAR, buffer.data(),
                          static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &length),
               "read");
    ASSERT_LT(static_cast<std::size_t>(length), buffer.size() * sizeof(SQLWCHAR));
    ASSERT_EQ(rs.Field("s").Joined(),
              FromWide(buffer.data(), static_cast<std::size_t>(length) / sizeof(SQLWCHAR)))
        << "row " << rows + 1;
  }
  EXPECT_EQ(rows, 256 + 6);
  EXPECT_TRUE(c.non_utf8_texts()->Take().kept.empty());
}

TEST(Recordset, DateLiteralsReachTheDriverAsEscapes) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  // The range is inclusive at both ends; a time of day after midnight on the
  // to day is outside it.
  rs.Open(c, "select id from t where dt>=#05/13/20# and dt<=#05/13/20#");
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Field("id").Joined(), "3");
  rs.Open(c, "select id from t where dt>=#05/12/20# and dt<=#05/12/20#");
  EXPECT_TRUE(rs.AtEnd());
}

// (On Linux only: under Wine the driver's heap is the host's, which the
// Windows program cannot see.)
#ifdef __linux__
// The SQLite driver holds a result whole unless it steps through it, and
// steps through none inside a transaction of its own making: a run's
// driving query held every row of its range. Inside the run's read
// transaction, a result of 20 MB is read as it is fetched: the heap the
// process uses (the driver's included) grows by no more than a tenth of it.
TEST(Snapshot, ASqliteResultIsReadAsItIsFetched) {
  SqliteFixture db({R"(
create table big (id integer primary key, t text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000)
insert into big select i, printf('%01000d', i) from n;
)"}, false);
  Connection c(db.connect_text());
  Snapshot snapshot(c);
  ASSERT_TRUE(c.in_snapshot());
  const auto used = [] { return static_cast<long long>(::mallinfo2().uordblks); };
  Recordset rs;
  // The engine's page cache (8 MiB) fills at the first reading of the table.
  rs.Open(c, "select sum(length(t)) as n from big");
  EXPECT_EQ(rs.Field("n").Integer(), 20'000'000);
  const long long before = used();
  rs.Open(c, "select id, t from big order by id");
  EXPECT_EQ(rs.RowCount(), 20000);
  EXPECT_LT(used() - before, 2'000'000) << "the driver holds the result";
  long long n = 0;
  for (; !rs.AtEnd(); rs.MoveNext()) ++n;
  EXPECT_EQ(n, 20000);
}
#endif

// In WAL mode another program writes while the run reads: the run sees the
// database as it was at its first read, to its end.
TEST(Snapshot, ASqliteRunSeesOneStateOfTheDatabase) {
  SqliteFixture db({kRows}, false);
  db.Exec("pragma journal_mode=wal");
  Connection c(db.connect_text());
  const auto count = [&c] {
    Recordset rs;
    rs.Open(c, "select count(*) as n from t");
    return rs.Field("n").Integer().value_or(-1);
  };
  {
    Snapshot snapshot(c);
    EXPECT_EQ(count(), 4);
    db.Exec("insert into t (id) values (5)");
    EXPECT_EQ(count(), 4) << "a row added during the run is seen by it";
    Recordset open;
    open.Open(c, "select id from t");
    db.Exec("insert into t (id) values (6)");
    EXPECT_EQ(count(), 4) << "a row added while a result is read is seen by the run";
  }
  EXPECT_EQ(count(), 6);
}

// A result closed after its first row, in the run's read transaction and
// out of it, lets go of the database: the billing program can write while
// the window stays open.
TEST(Snapshot, AResultClosedBeforeItsEndLetsGoOfTheDatabase) {
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  {
    Snapshot snapshot(c);
    rs.Open(c, "select id from t", false);
    rs.Close();
  }
  db.Exec("insert into t (id) values (5)");
  rs.Open(c, "select count(*) as n from t", false);
  EXPECT_EQ(rs.Field("n").Integer(), 5);
  rs.Close();
  db.Exec("insert into t (id) values (6)");
}

TEST(Connection, AFailureCarriesWhatTheDriverSaid) {
  try {
    Connection c("DSN=NoSuchDataSource");
    FAIL() << "connected";
  } catch (const Error& e) {
    EXPECT_EQ(e.sqlstate(), "IM002");
    EXPECT_NE(e.driver_message().find("IM002"), std::string::npos);
  }
  SqliteFixture db({kRows}, false);
  Connection c(db.connect_text());
  Recordset rs;
  try {
    rs.Open(c, "select * from nosuchtable");
    FAIL() << "ran";
  } catch (const Error& e) {
    EXPECT_NE(e.driver_message().find("nosuchtable"), std::string::npos) << e.driver_message();
  }
  EXPECT_FALSE(rs.IsOpen());
}

}  // namespace
}  // namespace tally::db
