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

// A table's or column's name in a query text, as the driver quotes names.
std::string QuotedName(Connection& c, std::string_view name);

// The columns of the table's primary key, in their order; none when it
// declares none. Throws Error when the catalog cannot be read.
std::vector<std::string> PrimaryKeyColumns(Connection& c, std::string_view table);
// The columns that name a row of the table: its primary key's, else SQLite's
// rowid; none for a table of another engine that declares no primary key.
std::vector<std::string> RowKeyColumns(Connection& c, std::string_view table);
// A column of RowKeyColumns as a query names it (rowid as it is, the others
// quoted).
std::string RowKeyTerm(Connection& c, std::string_view column);

// All the table's columns, in their order.
std::vector<std::string> ColumnNames(Connection& c, std::string_view table);
// The columns of each of the table's indexes, each index's in its order.
std::vector<std::vector<std::string>> IndexColumns(Connection& c, std::string_view table);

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
// (its rows are stored in that order), for the rows of one value of the
// table's column `record_key`, which the query picks. Such a query gives the
// rows in that order only when the engine finds them by a scan of the table
// or by an index of that column alone, and looks each lookup up by its
// primary key: an index of the column with more columns after it gives the
// rows in their order, and a lookup without a primary key of its key alone
// may be read first, its order then giving the rows'. None when the order
// cannot be named: such an index or lookup, a MariaDB table without a
// primary key or of another storage engine, any table of another driver
// without a primary key, a catalog that cannot be read.
std::optional<std::string> StoredOrder(Connection& c, std::string_view table,
                                       std::string_view alias, std::string_view record_key,
                                       std::initializer_list<Lookup> lookups = {});

}  // namespace tally::db
