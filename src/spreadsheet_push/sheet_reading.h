#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// One cell as a reader gives it.
struct SheetCell {
  std::string text;          // its value as text, on one line; "#DIV/0!" for an error value
  std::string error;         // why the reader could not read it; empty when it could
  bool error_value = false;  // the cell holds an error value (a formula's #DIV/0!, #N/A)
  bool too_long = false;     // its text is longer than cell_text::kLongestText: text is its beginning
  bool zero_formula = false; // a formula whose stored result is the number 0
};

// Whether a cell holds anything at all: a text that is not blank, an error
// value, or what could not be read.
bool HoldsData(const SheetCell& cell);

// What a reading of a workbook's first sheet gives: the sheet's size and the
// cells of the rows and columns asked for, row by row, and the rows after
// them that hold data, or why the workbook cannot be read (a whole sentence
// that names the file).
struct SheetReading {
  std::string failure;
  unsigned sheet_rows = 0;
  unsigned sheet_columns = 0;
  std::vector<SheetCell> cells;
  // The rows after those read, up to the last row looked at, whose first
  // columns looked at hold data (HoldsData), counted from 1, in order.
  std::vector<std::int32_t> rows_with_data;
};

// The workbook formats that are read, chosen by the file's content.
enum class WorkbookFormat { kXls, kXlsx, kOds, kCsv };

// What is read of the first sheet: the cells of its first `rows` rows and
// `columns` columns, and of the rows after them up to row `looked_at_to`
// (counted from 1) only whether their first `looked_at_columns` columns
// hold data.
struct SheetExtent {
  int rows = 0;
  int columns = 0;
  int looked_at_to = 0;
  int looked_at_columns = 0;
};

// Reads the first sheet of the workbook with the reader of its format,
// holding no more of it than what it gives. Never throws for what the file
// holds: a file that is no workbook, a damaged or password-protected one,
// comes back as the failure.
SheetReading ReadFirstSheet(const std::filesystem::path& path, const SheetExtent& extent);

// The readers of each format, for ReadFirstSheet, given the file and what
// to read. Each puts the cells it finds (reading.cells is already rows x
// columns of empty cells) and fills in the sheet's size, or throws
// WorkbookError with the reason, which ReadFirstSheet puts after the file's
// name.
struct SheetRequest {
  const std::filesystem::path& path;
  SheetExtent extent;
  SheetCell& At(SheetReading& reading, long row, long column) const {  // both from 0
    return reading.cells[static_cast<std::size_t>(row * extent.columns + column)];
  }
  // Whether the cell is one of those read (both from 0).
  bool Holds(long row, long column) const {
    return row >= 0 && column >= 0 && row < extent.rows && column < extent.columns;
  }
  // Whether the cell is one of those looked at after them (both from 0).
  bool LooksAt(long row, long column) const {
    return row >= extent.rows && column >= 0 && row < extent.looked_at_to && column < extent.looked_at_columns;
  }
  // Puts a cell the reader found: among those read, or, looked at, its row
  // among the rows with data.
  void Put(SheetReading& reading, long row, long column, SheetCell cell) const {
    if (Holds(row, column)) At(reading, row, column) = std::move(cell);
    else if (LooksAt(row, column) && HoldsData(cell)) MarkRow(reading, row);
  }
  // Counts a row looked at (from 0) among the rows with data.
  void MarkRow(SheetReading& reading, long row) const {
    const auto r = static_cast<std::int32_t>(row + 1);
    if (reading.rows_with_data.empty() || reading.rows_with_data.back() != r) reading.rows_with_data.push_back(r);
  }
};
// What a reader throws for a file that holds something other than a
// workbook: what() says what it holds ("an HTML page"), which ReadFirstSheet
// turns into "FILE is not a workbook: it holds an HTML page (save it ...)".
class NotAWorkbook : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The columns a row of delimited text under a workbook's name must have for
// it to be taken as a table: the push's name, stock group and base unit.
inline constexpr int kTableColumns = 3;

// What a file that is none of them is told: "the push reads .xls, ...".
extern const char* const kFormatsRead;

void ReadXls(const SheetRequest& request, SheetReading& reading);
void ReadXlsx(const SheetRequest& request, SheetReading& reading);
void ReadOds(const SheetRequest& request, SheetReading& reading);
// With table_only (text saved under a workbook's name), throws NotAWorkbook
// unless every row read that holds anything has kTableColumns cells or more.
void ReadCsv(const SheetRequest& request, SheetReading& reading, bool table_only = false);

}  // namespace tally
