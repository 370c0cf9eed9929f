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
  EXPECT_NE(rs.row_count_source(), RowCountSource::kBuffered) << "the SQLite driver tells the count";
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
