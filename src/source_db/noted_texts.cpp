/*
 * Keeps the texts noted on a connection, the first ones whole and the rest as counts, and finds
 * the rows of a table that hold one of them. Add and Take share the lists under one mutex, so
 * statements on several threads may note texts while another takes them. FindRowsHolding touches
 * none of those lists: it takes one noted text, runs a query for each candidate column until one
 * finds rows, and has KeysFound turn the result into labels.
 */
#include "source_db/noted_texts.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "source_db/catalog.h"
#include "source_db/database.h"
#include "text/utf.h"

namespace tally::db {
namespace {

// The keys of the rows that a lookup finds, each "ccode 7, addcode 1": the
// statement holds the lookup's result, the key's columns first.
std::vector<std::string> KeysFound(const Handle& stmt, const std::vector<std::string>& key) {
  std::vector<std::string> keys;
  while (stmt.check(SQLFetch(stmt.get()), "Cannot read the rows") != SQL_NO_DATA) {
    std::string label;
    for (std::size_t k = 0; k < key.size(); ++k) {
      SQLWCHAR value[128] = {};
      SQLLEN length = 0;
      // The length comes back in bytes and tells the whole value even when the buffer cut it, so
      // it is divided by the unit size and held to 127 units, the last being the terminating zero.
      // With two-byte units, 10 bytes give 5 units and 600 bytes give 127. A negative length other
      // than Null counts as 0.
      stmt.check(SQLGetData(stmt.get(), static_cast<SQLUSMALLINT>(k + 1), SQL_C_WCHAR, value,
                            sizeof value, &length),
                 "Cannot read the rows");
      label += (label.empty() ? "" : ", ") + key[k] + " ";
      label += length == SQL_NULL_DATA
                   ? std::string("Null")
                   : FromWide(value, std::min<std::size_t>(
                                         static_cast<std::size_t>(std::max<SQLLEN>(length, 0)) /
                                             sizeof(SQLWCHAR),
                                         std::size(value) - 1));
    }
    keys.push_back(std::move(label));
  }
  return keys;
}

}  // namespace

void NotedTexts::Add(NotedText text) {
  const std::lock_guard lock(mutex_);
  const auto same = [&](const NotedText& t) {
    return t.bytes == text.bytes && t.column == text.column && t.table == text.table &&
           t.result_column == text.result_column;
  };
  // Texts kept whole are compared in full, and this return keeps them out of the counts below.
  if (std::any_of(kept_.begin(), kept_.end(), same)) return;
  if (kept_.size() < kKept) {
    kept_.push_back(std::move(text));
    return;
  }
  const std::string where =
      text.table.empty() ? text.result_column : text.table + "." + text.column;
  // The zero byte parts the place from the bytes, so that "a.b" with "cd" and "a.bc" with "d" are
  // hashed as different strings. Only the hash stays, so a long text costs no more than a short
  // one.
  if (!more_seen_.insert(std::hash<std::string>{}(where + '\0' + text.bytes)).second) return;
  const auto at = std::find_if(more_.begin(), more_.end(),
                               [&](const auto& m) { return m.first == where; });
  if (at != more_.end())
    ++at->second;
  else
    more_.emplace_back(where, 1);
}

NotedTexts::Taken NotedTexts::Take() {
  const std::lock_guard lock(mutex_);
  Taken taken{std::move(kept_), std::move(more_)};
  // A moved-from vector has no promised content, so both are emptied outright. The hashes must go
  // with the counts, or a text met again after this would be missing from the next Take.
  kept_.clear();
  more_.clear();
  more_seen_.clear();
  return taken;
}

RowsHolding FindRowsHolding(Connection& c, const NotedText& text, std::size_t limit) {
  RowsHolding found{text.column, {}};
  if (text.table.empty() || text.column.empty()) return found;
  const auto key = RowKeyColumns(c, text.table);
  if (key.empty()) return found;
  auto columns = ColumnNames(c, text.table);
  // When the table has the named column, it alone is searched; otherwise the name is taken for the
  // query's own and all the table's columns are tried in turn.
  if (std::any_of(columns.begin(), columns.end(),
                  [&](const std::string& name) { return SameName(name, text.column); }))
    columns = {text.column};
  std::string selected;
  // The terms stand in the order of key, which KeysFound relies on to pair each value with its
  // name.
  for (const auto& k : key) selected += (selected.empty() ? "" : ",") + RowKeyTerm(c, k);
  const std::string from = " from " + QuotedName(c, text.table) + " where ";
  const std::string tail = " order by " + selected + " limit " + std::to_string(limit);
  // A text that is UTF-8 is looked for as a value of its own, which no
  // query text holds; the bytes of one that is not go into the text as
  // hexadecimal digits alone, as SQLite's hex() gives the stored bytes.
  bool well_formed = true;
  for (std::size_t i = 0; i < text.bytes.size();) NextCharacter(text.bytes, i, well_formed);
  const auto value = ToWide(text.bytes);
  for (const auto& column : columns) {
    // Declared before stmt and so destroyed after it, which puts the freeing of the statement
    // within the call as well.
    const Watchdog::Call call(c.watchdog());
    Handle stmt(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    std::string sql = "select " + selected + from;
    if (well_formed)
      sql += QuotedName(c, column) + "=?" + tail;
    else
      sql += "hex(" + QuotedName(c, column) + ")='" + HexBytes(text.bytes) + "'" + tail;
    auto wide = ToWide(sql);
    stmt.check(SQLPrepareW(stmt.get(), wide.data(), static_cast<SQLINTEGER>(wide.size())),
               "Cannot look for the rows");
    // In bytes, not units. The driver reads the value and this length at SQLExecute, not when they
    // are bound, so both must live until then.
    SQLLEN value_length = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
    if (well_formed)
      stmt.check(SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                  std::max<SQLULEN>(value.size(), 1), 0,
                                  const_cast<SQLWCHAR*>(value.data()), value_length, &value_length),
                 "Cannot look for the rows");
    stmt.check(SQLExecute(stmt.get()), "Cannot look for the rows");
    found.keys = KeysFound(stmt, key);
    // The first column with a match ends the search, so the keys are those of one column alone.
    if (!found.keys.empty()) {
      found.column = column;
      break;
    }
  }
  return found;
}

}  // namespace tally::db
