/*
 * Asks the ODBC driver for a table's keys, columns and indexes, and builds from the answers the
 * names and ORDER BY terms that queries use. CatalogNames runs the catalog calls that give one
 * name a row, and IndexColumns reads its wider result itself; both mark a failure on the
 * connection and throw it on. StoredOrder stands on top of them: it rules out the tables whose
 * reading order cannot be known, then names the order by engine. There a catalog error means no
 * known order, except a lost connection, which is thrown.
 */
#include "source_db/catalog.h"

#include <algorithm>
#include <cctype>

#include "source_db/database.h"
#include "source_db/odbc.h"
#include "text/ascii.h"

namespace tally::db {
namespace {

// The names that a catalog function gives for the table, from the column
// of its result that holds them (the fourth, in both it is used with).
template <class Catalog>
std::vector<std::string> CatalogNames(Connection& c, Catalog&& catalog) {
  std::vector<std::string> names;
  try {
    // Declared before the statement and so destroyed after it: the watchdog's call spans the
    // catalog query, all the fetches and the freeing of the handle.
    const Watchdog::Call call(c.watchdog());
    Handle stmt(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    stmt.check(catalog(stmt.get()), "Cannot read the table's columns");
    while (stmt.check(SQLFetch(stmt.get()), "Cannot read the table's columns") != SQL_NO_DATA) {
      SQLWCHAR name[256] = {};
      SQLLEN length = 0;
      stmt.check(SQLGetData(stmt.get(), 4, SQL_C_WCHAR, name, sizeof name, &length),
                 "Cannot read the table's columns");
      // The length is in bytes and negative for a null, which is skipped. For a name too long for
      // the buffer it can be the full length, not what was stored, so it is held to the 255
      // characters that fit before the closing zero: 600 bytes of two-byte characters would
      // otherwise read 300.
      if (length > 0)
        names.push_back(FromWide(
            name, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                        std::size(name) - 1)));
    }
  } catch (Error& e) {
    // Caught by reference and thrown on with a bare throw, so the caller gets the same Error
    // object that MarkFailure was given.
    c.MarkFailure(e);
    throw;
  }
  return names;
}

// The storage engine of a table of the connection's MariaDB database, lower
// case ("innodb"), or empty when the table is not found.
std::string MariadbStorageEngine(Connection& c, std::string_view table) {
  // The name becomes a string literal of the query, its single quotes doubled: o'neil gives
  // 'o''neil'.
  std::string literal = "'";
  for (const char ch : table) literal += ch == '\'' ? std::string("''") : std::string(1, ch);
  literal += "'";
  // The schema is held to the current database, since another one on the server may have a table
  // of the same name with another engine.
  Recordset rs;
  rs.Open(c,
          "select lower(engine) as engine from information_schema.tables where "
          "table_schema=database() and table_name=" + literal,
          false);
  return rs.AtEnd() ? std::string() : rs.Field("engine").Joined();
}

}  // namespace

std::string QuotedName(Connection& c, std::string_view name) {
  SQLWCHAR quote[8] = {};
  SQLSMALLINT length = 0;
  // Without an answer from the driver the name goes out unquoted. So it does below for a blank,
  // which is how ODBC says that a driver has no quoting.
  if (!SQL_SUCCEEDED(SQLGetInfoW(c.get(), SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)))
    return std::string(name);
  const std::string q = FromWide(quote, static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
  if (q.empty() || q == " ") return std::string(name);
  std::string out = q;
  for (std::size_t at = 0; at < name.size(); ++at) {
    // A quote inside the name is doubled, so that it does not end the name early: with " as the
    // quote, a"b becomes "a""b".
    if (name.compare(at, q.size(), q) == 0) out += q;
    out += name[at];
  }
  return out + q;
}

// Only ASCII letters are matched without regard to case; an accented letter has to be written
// alike in both.
bool SameName(std::string_view a, std::string_view b) { return SameAsciiNoCase(a, b); }

std::vector<std::string> PrimaryKeyColumns(Connection& c, std::string_view table) {
  // The call gets a pointer into this text, so it has to live until CatalogNames returns; the
  // lambda, which holds it by reference, is run only in there. ODBC gives the rows by their place
  // in the key, which keeps the columns in order.
  auto wide = ToWide(table);
  const auto length = static_cast<SQLSMALLINT>(wide.size());
  return CatalogNames(c, [&](SQLHSTMT s) {
    return SQLPrimaryKeysW(s, nullptr, 0, nullptr, 0, wide.data(), length);
  });
}

std::vector<std::string> RowKeyColumns(Connection& c, std::string_view table) {
  auto key = PrimaryKeyColumns(c, table);
  // Only a table without a declared key falls back on rowid; one with a key is named by its own
  // columns on SQLite as well.
  if (key.empty() && c.engine() == Connection::Engine::kSqlite) key = {"rowid"};
  return key;
}

std::string RowKeyTerm(Connection& c, std::string_view column) {
  return c.engine() == Connection::Engine::kSqlite && column == "rowid" ? std::string(column)
                                                                          : QuotedName(c, column);
}

std::vector<std::string> ColumnNames(Connection& c, std::string_view table) {
  auto wide = ToWide(table);
  const auto length = static_cast<SQLSMALLINT>(wide.size());
  return CatalogNames(c, [&](SQLHSTMT s) {
    return SQLColumnsW(s, nullptr, 0, nullptr, 0, wide.data(), length, nullptr, 0);
  });
}

std::vector<std::vector<std::string>> IndexColumns(Connection& c, std::string_view table) {
  auto wide = ToWide(table);
  const auto length = static_cast<SQLSMALLINT>(wide.size());
  // A list and not a map: the indexes stay in the order in which the driver first names them.
  std::vector<std::pair<std::string, std::vector<std::string>>> indexes;
  try {
    const Watchdog::Call call(c.watchdog());
    Handle stmt(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    const char* const what = "Cannot read the table's indexes";
    // Asks for all indexes, not just the unique ones, because StoredOrder has to see every index
    // the engine might use; the quick form spares the engine from counting rows for it.
    stmt.check(SQLStatisticsW(stmt.get(), nullptr, 0, nullptr, 0, wide.data(), length,
                              SQL_INDEX_ALL, SQL_QUICK),
               what);
    const auto text = [&](SQLUSMALLINT column) {
      SQLWCHAR value[256] = {};
      SQLLEN got = 0;
      stmt.check(SQLGetData(stmt.get(), column, SQL_C_WCHAR, value, sizeof value, &got), what);
      // A null and an empty text both come back empty, which is what the loop below tests to skip
      // a row.
      if (got <= 0) return std::string();
      return FromWide(value, std::min<std::size_t>(static_cast<std::size_t>(got) / sizeof(SQLWCHAR),
                                                   std::size(value) - 1));
    };
    while (stmt.check(SQLFetch(stmt.get()), what) != SQL_NO_DATA) {
      const std::string index = text(6), column = text(9);
      if (index.empty() || column.empty()) continue;  // the table's own statistics
      SQLSMALLINT position = 0;
      SQLLEN got = 0;
      stmt.check(SQLGetData(stmt.get(), 8, SQL_C_SSHORT, &position, 0, &got), what);
      // Each row is one column of one index, so rows with the same index name are gathered into
      // one entry.
      auto at = std::find_if(indexes.begin(), indexes.end(),
                             [&](const auto& i) { return i.first == index; });
      if (at == indexes.end()) at = indexes.insert(indexes.end(), {index, {}});
      auto& columns = at->second;
      // Positions count from 1, places from 0; a 0, also what a null leaves, is taken as the
      // first. A column goes to its own place whatever order the rows come in: position 3 arriving
      // first makes a list of three, with two empty names until their rows come.
      const auto place = static_cast<std::size_t>(std::max<SQLSMALLINT>(position, 1)) - 1;
      if (columns.size() <= place) columns.resize(place + 1);
      columns[place] = column;
    }
  } catch (Error& e) {
    c.MarkFailure(e);
    throw;
  }
  std::vector<std::vector<std::string>> out;
  for (auto& i : indexes) out.push_back(std::move(i.second));
  return out;
}

std::optional<std::string> StoredOrder(Connection& c, std::string_view table,
                                       std::string_view alias, std::string_view record_key,
                                       std::initializer_list<Lookup> lookups) {
  const std::string prefix = std::string(alias) + ".";
  try {
    // An index of the record key alone does no harm. One of (record key, line) would hand out the
    // rows by line, so no order is named if the table has any such index.
    for (const auto& index : IndexColumns(c, table))
      if (index.size() > 1 && SameName(index.front(), record_key)) return std::nullopt;
    // Each lookup must have exactly its join column as primary key; a key of two columns fails the
    // test even when the join column is one of them.
    for (const Lookup& l : lookups) {
      const auto key = PrimaryKeyColumns(c, l.table);
      if (key.size() != 1 || !SameName(key.front(), l.key)) return std::nullopt;
    }
    switch (c.engine()) {
      case Connection::Engine::kSqlite:
        return prefix + "rowid";
      case Connection::Engine::kPostgresql:
        return prefix + "ctid";
      // These two leave the switch for the primary key below; MariaDB has to pass the storage
      // engine test first, where a table that is not found counts as not InnoDB.
      case Connection::Engine::kMariadb:
      case Connection::Engine::kOther:
        break;
    }
    // A table read in the order of its primary key: InnoDB keeps its rows
    // in it; MyISAM and Aria in the order they were written.
    if (c.engine() == Connection::Engine::kMariadb && MariadbStorageEngine(c, table) != "innodb")
      return std::nullopt;
    const auto key = PrimaryKeyColumns(c, table);
    if (key.empty()) return std::nullopt;
    std::string terms;
    // Every column of the key is needed, in key order, each with the alias: for alias b and a key
    // of (doc, line) the terms are b."doc",b."line" where the quote is ".
    for (const auto& k : key) terms += (terms.empty() ? "" : ",") + prefix + QuotedName(c, k);
    return terms;
  } catch (const Error& e) {
    // A lost connection is no answer about the table, so it goes to the caller instead of passing
    // for an order that cannot be named.
    if (IsConnectionLost(e)) throw;
    return std::nullopt;
  }
}

}  // namespace tally::db
