#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "source_db/raw_rows.h"
#include "source_db/value.h"

namespace tally::db {

// A column that the current row does not have.
class MissingColumn : public std::runtime_error {
 public:
  explicit MissingColumn(std::string_view name);
};

// Rows read elsewhere (see RowReader), shown one at a time: the values of
// the current row are made when the view moves onto it, so a column may be
// read any number of times, by name, without regard to case.
class RowView {
 public:
  // Shows count rows of these columns from the cell first_cell of rows on,
  // positioned on the first. The rows must stay as they are until the next
  // Show or Close.
  void Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
            std::size_t first_cell, std::size_t count);
  bool IsOpen() const { return open_; }
  bool AtEnd() const { return at_end_; }
  // The current row's value of a column; throws MissingColumn.
  const Value& Field(std::string_view name) const;
  void MoveNext();
  // Shows nothing. The row's values are kept for their room.
  void Close() noexcept;
  const std::shared_ptr<const Columns>& columns() const { return columns_; }

 private:
  // A column found by name, and where that name's text was: the lines ask
  // for the same names, from the same texts, row after row and mostly in
  // the same order, so the next lookup is tried first.
  struct Lookup {
    const char* text;
    std::string name;  // as asked for
    std::size_t column;
  };
  std::size_t ColumnIndex(std::string_view name) const;
  void Decode();

  std::shared_ptr<const Columns> columns_;
  mutable std::vector<Lookup> lookups_;  // of these columns
  mutable std::size_t next_lookup_ = 0;
  std::vector<Value> row_;
  // The rows shown: where the current row's cells begin, and how many rows
  // are left after it.
  const RawRows* rows_ = nullptr;
  std::size_t cell_ = 0;
  std::size_t left_ = 0;
  bool open_ = false;
  bool at_end_ = true;
};

}  // namespace tally::db
