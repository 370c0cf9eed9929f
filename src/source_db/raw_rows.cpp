/*
 * Stores cells as stretches of one growing UTF-16 buffer and turns a cell's text into a number, a
 * date or a text when asked. Room makes space, the caller writes there and then moves used_ on,
 * and a cell records its offset and length, so the buffer may move as it grows.
 */
#include "source_db/raw_rows.h"

#include <algorithm>
#include <cstring>

#include "source_db/odbc.h"
#include "text/ascii.h"

namespace tally::db {
namespace {

// Only a is lowered, so the second name must be in lower case already.
bool SameName(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != lower[i]) return false;
  return true;
}

}  // namespace

std::optional<std::size_t> FindColumn(const Columns& columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameName(name, columns[i].name)) return i;
  return std::nullopt;
}

Value DecodeCell(ColumnInfo::Kind kind, const SQLWCHAR* text, std::size_t length) {
  Value v;
  DecodeCellInto(v, kind, text, length);
  return v;
}

void DecodeCellInto(Value& out, ColumnInfo::Kind kind, const SQLWCHAR* text, std::size_t length) {
  // A number or a date is short ASCII: read from a copy on the stack.
  if (kind != ColumnInfo::kText && length < 64) {
    char ascii[64];
    std::size_t k = 0;
    while (k < length && text[k] < 0x80) ascii[k] = static_cast<char>(text[k]), ++k;
    if (k == length) {
      const std::string_view t(ascii, k);
      if (kind == ColumnInfo::kNumber) {
        if (auto v = ParseNumberText(t)) {
          out = std::move(*v);
          return;
        }
      } else if (auto d = ParseDateTimeText(t)) {
        out = Value(*d);
        return;
      }
      // Plain ASCII that does not parse stays as text.
      out.TextToFill().assign(t);
      return;
    }
  }
  // The text is put into out first, so a failed parse leaves it as the value.
  std::string& utf8 = out.TextToFill();
  AppendFromWide(utf8, text, length);
  if (kind == ColumnInfo::kNumber) {
    if (auto v = ParseNumberText(utf8)) out = std::move(*v);
  } else if (kind == ColumnInfo::kDate) {
    if (auto d = ParseDateTimeText(utf8)) out = Value(*d);
  }
}

SQLWCHAR* RawRows::Room(std::size_t n) {
  // With 4096 units of room, 4000 used and 200 wanted, the buffer grows to 8192. Growing
  // invalidates pointers from earlier calls.
  if (text_.size() < used_ + n)
    text_.resize(std::max({text_.size() * 2, used_ + n, std::size_t{4096}}));
  return text_.data() + used_;
}

void RawRows::AppendCells(const RawRows& other, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    if (other.IsNull(i)) {
      cells_.push_back({used_, kNull});
      continue;
    }
    const std::size_t n = other.Length(i);
    SQLWCHAR* at = Room(n);
    if (n > 0) std::memcpy(at, other.Text(i), n * sizeof(SQLWCHAR));
    cells_.push_back({used_, n});
    used_ += n;
  }
}

}  // namespace tally::db
