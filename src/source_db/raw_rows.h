#pragma once

// Rows as the driver gave them: every cell its UTF-16 text, one after
// another in one buffer. A reader on one thread fills them straight from
// the driver (RowReader::Next); the values are made from them later,
// on the thread that uses them (RowView::Show).

#include <sql.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_db/value.h"

namespace tally::db {

// A column of a result: its name in lower case, and how its cells are read.
struct ColumnInfo {
  std::string name;
  enum Kind { kNumber, kDate, kText } kind = kText;
  // How its cells are read from the driver: as text; a single-precision
  // number (SQL_REAL) as binary, put in the shortest text that reads back
  // as the same single-precision value, since the drivers' own texts of
  // one differ (MariaDB's has six digits); a fixed-length text (SQL_CHAR,
  // SQL_WCHAR) without its trailing blanks, which are padding.
  enum Read { kAsText, kSingle, kFixedText } read = kAsText;
};
using Columns = std::vector<ColumnInfo>;

// The column of that name, without regard to the case of ASCII letters.
std::optional<std::size_t> FindColumn(const Columns& columns, std::string_view name);

// A cell's value from its text: a number or a date column's text parsed, a
// text as it is; a cell that is not what its column says comes through as
// the text it is.
Value DecodeCell(ColumnInfo::Kind kind, const SQLWCHAR* text, std::size_t length);
// The same, into a value that may keep the room of the text it held.
void DecodeCellInto(Value& out, ColumnInfo::Kind kind, const SQLWCHAR* text, std::size_t length);

class RawRows {
 public:
  RawRows() = default;
  RawRows(RawRows&&) noexcept = default;
  RawRows& operator=(RawRows&&) noexcept = default;

  // Empties it and keeps its buffers.
  void Clear() {
    used_ = 0;
    cells_.clear();
  }
  std::size_t cell_count() const { return cells_.size(); }
  // The characters held, to bound a batch.
  std::size_t text_size() const { return used_; }

  bool IsNull(std::size_t cell) const { return cells_[cell].length == kNull; }
  const SQLWCHAR* Text(std::size_t cell) const { return text_.data() + cells_[cell].offset; }
  std::size_t Length(std::size_t cell) const { return IsNull(cell) ? 0 : cells_[cell].length; }
  // Appends count cells of other, from its cell first on.
  void AppendCells(const RawRows& other, std::size_t first, std::size_t count);
  // The cell's value, read as its column says.
  Value Decode(std::size_t cell, ColumnInfo::Kind kind) const {
    Value v;
    DecodeInto(v, cell, kind);
    return v;
  }
  void DecodeInto(Value& out, std::size_t cell, ColumnInfo::Kind kind) const {
    if (IsNull(cell))
      out = Value();
    else
      DecodeCellInto(out, kind, Text(cell), Length(cell));
  }

 private:
  friend class RowReader;
  static constexpr std::size_t kNull = static_cast<std::size_t>(-1);
  struct Cell {
    std::size_t offset;
    std::size_t length;  // kNull for a Null
  };

  // Room for at least n more characters after those held.
  SQLWCHAR* Room(std::size_t n);

  std::vector<SQLWCHAR> text_;  // its size is the room; used_ of it are held
  std::size_t used_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace tally::db
