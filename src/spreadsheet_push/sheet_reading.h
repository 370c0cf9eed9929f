#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// One cell as a reader gives it.
struct SheetCell {
  std::string text;         // its value as text, on one line; "#DIV/0!" for an error value
  std::string error;        // why the reader could not read it; empty when it could
  bool error_value = false; // the cell holds an error value (a formula's #DIV/0!, #N/A)
};

// What a reading of a workbook's first sheet gives: the sheet's size and the
// cells of the rows and columns asked for, row by row, or why the workbook
// cannot be read (a whole sentence that names the file).
struct SheetReading {
  std::string failure;
  unsigned sheet_rows = 0;
  unsigned sheet_columns = 0;
  std::vector<SheetCell> cells;
};

// The workbook formats that are read, chosen by the file's content.
enum class WorkbookFormat { kXls, kXlsx, kOds, kCsv };

// Reads the first `rows` rows and `columns` columns of the workbook's first
// sheet with the reader of its format. Never throws for what the file holds:
// a file that is no workbook, a damaged or password-protected one, comes
// back as the failure.
SheetReading ReadFirstSheet(const std::filesystem::path& path, int rows, int columns);

// The readers of each format, for ReadFirstSheet, given the file's name and
// its content. Each fills the cells it finds (reading.cells is already rows
// x columns of empty cells) and the sheet's size, or throws WorkbookError
// with the reason, which ReadFirstSheet puts after the file's name.
struct SheetRequest {
  const std::filesystem::path& path;
  std::string_view content;
  int rows;
  int columns;
  SheetCell& At(SheetReading& reading, long row, long column) const {  // both from 0
    return reading.cells[static_cast<std::size_t>(row * columns + column)];
  }
  bool Holds(long row, long column) const {
    return row >= 0 && column >= 0 && row < rows && column < columns;
  }
};
void ReadXls(const SheetRequest& request, SheetReading& reading);
void ReadXlsx(const SheetRequest& request, SheetReading& reading);
void ReadOds(const SheetRequest& request, SheetReading& reading);
void ReadCsv(const SheetRequest& request, SheetReading& reading);

}  // namespace tally
