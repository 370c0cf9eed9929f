#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "spreadsheet_push/sheet_reading.h"

namespace tally {

// A workbook that cannot be read; what() names the file and says why.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first sheet of a workbook: .xls (Excel 97-2003, read with FreeXL and
// its BIFF records), .xlsx or .ods (read as their ZIP archive's XML parts,
// zip_xml.h) or .csv, the format told by the file's content
// (sheet_reading.h). The cells of the first `rows` rows and `columns`
// columns are read when it is made, and of the rows after them up to row
// `looked_at_to` whether their first `looked_at_columns` columns hold data;
// then the file is closed again. No more of the file is held than that:
// a cell's text is kept to its first cell_text::kLongestText bytes.
//
// A reader can run over its own memory on a damaged file, so where the
// program has a helper process (platform/helper_process.h) the reading is done by
// one: a workbook that makes the reader crash is then only a workbook that
// cannot be read.
class Workbook {
 public:
  // The cells the push and the ledger request can need: rows 1 to 50,
  // columns 1 to 10.
  static constexpr int kRows = 50;
  static constexpr int kColumns = 10;

  // Throws WorkbookError when the file is missing, is not a workbook of a
  // format that is read, is protected by a password, has no sheet or is too
  // damaged to read.
  explicit Workbook(std::filesystem::path path, int rows = kRows, int columns = kColumns, int looked_at_to = 0,
                    int looked_at_columns = 0);

  // The value of the cell of the first sheet at row and column, both counted
  // from 1, turned into text: empty for an empty cell and for one past the
  // sheet's end; a number in its plain number text (12, 12.5); a date as
  // dd/mm/yyyy, a date and time as dd/mm/yyyy hh:mm:ss, a time as hh:mm:ss;
  // TRUE or FALSE; a text as it stands, in UTF-8, each line break and tab a
  // blank. A formula cell gives its stored result; an error value gives its
  // text (#DIV/0!) and IsErrorValue tells it apart. Throws WorkbookError
  // when the reader could not read the cell, and std::out_of_range for a
  // cell of the sheet outside the rows and columns read.
  std::string ValueText(int row, int column) const;
  // Whether the cell holds an error value (a formula's #DIV/0!, #N/A)
  // rather than a value; the same throws as ValueText.
  bool IsErrorValue(int row, int column) const;
  // Whether the cell's text is longer than cell_text::kLongestText bytes
  // (ValueText gives its beginning); the same throws as ValueText.
  bool IsTooLong(int row, int column) const;
  // Whether the cell is a formula whose stored result is the number 0 (as
  // LibreOffice stores for a formula that gives a text when it writes
  // .xls); the same throws as ValueText.
  bool IsZeroFormula(int row, int column) const;

  const std::filesystem::path& path() const { return path_; }
  // The rows of the sheet, up to its last row that holds a cell, read or not.
  unsigned sheet_rows() const { return sheet_rows_; }
  // The rows after those read, up to looked_at_to, whose first
  // looked_at_columns columns hold data - a text that is not blank, an
  // error value, a cell that cannot be read - in order.
  const std::vector<std::int32_t>& rows_with_data() const { return rows_with_data_; }

  using Cell = SheetCell;

 private:
  const Cell& At(int row, int column) const;  // an empty cell past the sheet's end

  std::filesystem::path path_;
  int read_rows_ = 0;
  int read_columns_ = 0;
  unsigned sheet_rows_ = 0;
  unsigned sheet_columns_ = 0;
  std::vector<Cell> cells_;  // row by row
  std::vector<std::int32_t> rows_with_data_;
};

// The hidden sub-command of the helper that reads a workbook: the program
// started as `PROGRAM --read-workbook-for-parent FILE ROWS COLUMNS LOOKED_AT_TO
// LOOKED_AT_COLUMNS` reads FILE's first sheet as a Workbook made with those
// numbers does, writes the reading to its standard output for the Workbook
// that started it, and exits with status 0.
inline constexpr const char* kReadWorkbookCommand = "--read-workbook-for-parent";
// The helper's work, with the arguments after the sub-command; the exit
// status. Never throws: whatever goes wrong ends it with a status other
// than 0, which its parent takes for a workbook that cannot be read.
int ServeWorkbookReading(const std::vector<std::string>& args) noexcept;

}  // namespace tally
