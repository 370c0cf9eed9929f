#pragma once

// What the driver's catalog tells of a table, and the order in which the
// engine hands out a table's rows when a query sets none.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::db {

class Connection;

// Whether two names of tables or columns are the same name: without regard
// to case, as the engines compare them.
bool SameName(std::string_view a, std::string_view b);

// The columns of the table's primary key, in their order; none when it
// declares none. Throws Error when the catalog cannot be read.
std::vector<std::string> PrimaryKeyColumns(Connection& c, std::string_view table);
// All the table's columns, in their order.
std::vector<std::string> ColumnNames(Connection& c, std::string_view table);

// A table that a query joins to look up one row for each row of the table
// it reads, by its column `key`.
struct Lookup {
  std::string_view table;
  std::string_view key;
};

// The terms of an ORDER BY that put the rows of the table, named `alias` in
// the query, in the order in which the engine reads them when a query on the
// table, joined to the lookups, sets no order of its own ("b.rowid"):
// SQLite's rowid, PostgreSQL's row position, an InnoDB table's primary key
// (its rows are stored in that order). Such a query gives the table's rows in
// that order only when the engine looks each lookup up by its primary key;
// where a lookup has no primary key of its key alone, the engine may as well
// read the lookup first and give the rows in its order. None when the order
// cannot be named: such a lookup, a MariaDB table without a primary key or of
// another storage engine, any table of another driver without a primary key,
// a catalog that cannot be read.
std::optional<std::string> StoredOrder(Connection& c, std::string_view table,
                                       std::string_view alias,
                                       std::initializer_list<Lookup> lookups = {});

}  // namespace tally::db
