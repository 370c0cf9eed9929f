#include "source_db/invalid_texts.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "source_db/catalog.h"
#include "source_db/database.h"
#include "text/utf.h"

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

RowsHolding FindRowsHolding(Connection& c, const InvalidText& text, std::size_t limit) {
  RowsHolding found{text.column, {}};
  if (text.table.empty() || text.column.empty()) return found;
  auto key = PrimaryKeyColumns(c, text.table);
  if (key.empty()) key = {"rowid"};
  auto columns = ColumnNames(c, text.table);
  if (std::any_of(columns.begin(), columns.end(),
                  [&](const std::string& name) { return SameName(name, text.column); }))
    columns = {text.column};
  // The bytes go into the text as hexadecimal digits alone; SQLite's hex()
  // gives the stored bytes of a text the same way.
  const std::string hex = HexBytes(text.bytes);
  std::string selected;
  for (const auto& k : key) selected += (selected.empty() ? "" : ",") + Quoted(k);
  Recordset rs;
  for (const auto& column : columns) {
    rs.Open(c,
            "select " + selected + " from " + Quoted(text.table) + " where hex(" + Quoted(column) +
                ")='" + hex + "' order by " + selected + " limit " + std::to_string(limit),
            false);
    for (; !rs.AtEnd(); rs.MoveNext()) {
      std::string label;
      for (const auto& k : key)
        label += (label.empty() ? "" : ", ") + k + " " + rs.Field(k).Joined();
      found.keys.push_back(std::move(label));
    }
    if (!found.keys.empty()) {
      found.column = column;
      break;
    }
  }
  return found;
}

}  // namespace tally::db
