#include "source_db/invalid_texts.h"

#include <algorithm>
#include <functional>

#include "source_db/database.h"

namespace tally::db {
namespace {

// An identifier of the database in double quotes, its own quotes doubled.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (const char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

// The columns of the table's primary key, in their order.
std::vector<std::string> PrimaryKey(Connection& c, const std::string& table) {
  const Watchdog::Call call(c.watchdog());
  Handle stmt(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
  auto wide = ToWide(table);
  stmt.check(SQLPrimaryKeysW(stmt.get(), nullptr, 0, nullptr, 0, wide.data(),
                             static_cast<SQLSMALLINT>(wide.size())),
             "Cannot read the table's key");
  std::vector<std::string> columns;
  while (stmt.check(SQLFetch(stmt.get()), "Cannot read the table's key") != SQL_NO_DATA) {
    SQLWCHAR name[256] = {};
    SQLLEN length = 0;
    stmt.check(SQLGetData(stmt.get(), 4, SQL_C_WCHAR, name, sizeof name, &length),
               "Cannot read the table's key");
    if (length > 0)
      columns.push_back(FromWide(
          name, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                      std::size(name) - 1)));
  }
  return columns;
}

}  // namespace

void InvalidTexts::Add(InvalidText text) {
  const std::lock_guard lock(mutex_);
  const auto same = [&](const InvalidText& t) {
    return t.bytes == text.bytes && t.column == text.column && t.table == text.table &&
           t.result_column == text.result_column;
  };
  if (std::any_of(kept_.begin(), kept_.end(), same)) return;
  if (kept_.size() < kKept) {
    kept_.push_back(std::move(text));
    return;
  }
  const std::string where =
      text.table.empty() ? text.result_column : text.table + "." + text.column;
  if (!more_seen_.insert(std::hash<std::string>{}(where + '\0' + text.bytes)).second) return;
  const auto at = std::find_if(more_.begin(), more_.end(),
                               [&](const auto& m) { return m.first == where; });
  if (at != more_.end())
    ++at->second;
  else
    more_.emplace_back(where, 1);
}

InvalidTexts::Taken InvalidTexts::Take() {
  const std::lock_guard lock(mutex_);
  Taken taken{std::move(kept_), std::move(more_)};
  kept_.clear();
  more_.clear();
  more_seen_.clear();
  return taken;
}

std::vector<std::string> KeysOfRowsHolding(Connection& c, const InvalidText& text,
                                           std::size_t limit) {
  if (text.table.empty() || text.column.empty()) return {};
  auto key = PrimaryKey(c, text.table);
  if (key.empty()) key = {"rowid"};
  // The bytes go into the text as hexadecimal digits alone; SQLite's hex()
  // gives the stored bytes of a text the same way.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char ch : text.bytes) {
    hex += kDigits[static_cast<unsigned char>(ch) >> 4];
    hex += kDigits[static_cast<unsigned char>(ch) & 0xF];
  }
  std::string columns;
  for (const auto& k : key) columns += (columns.empty() ? "" : ",") + Quoted(k);
  Recordset rs;
  rs.Open(c,
          "select " + columns + " from " + Quoted(text.table) + " where hex(" +
              Quoted(text.column) + ")='" + hex + "' order by " + columns + " limit " +
              std::to_string(limit),
          false);
  std::vector<std::string> keys;
  for (; !rs.AtEnd(); rs.MoveNext()) {
    std::string label;
    for (const auto& k : key)
      label += (label.empty() ? "" : ", ") + k + " " + rs.Field(k).Joined();
    keys.push_back(std::move(label));
  }
  return keys;
}

}  // namespace tally::db
