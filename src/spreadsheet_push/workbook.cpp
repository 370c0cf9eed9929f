/*
 * Gives callers the cells of a workbook's first sheet from memory, after one reading done in the
 * constructor. The reading runs in a helper process when one is configured and starts, otherwise
 * in this process. In the helper, ServeWorkbookReading encodes the result to standard output; the
 * parent decodes it with the same field order, so Encode and Decode must change together. The
 * accessors all go through At, which applies the bounds and raises a cell's own error.
 */
#include "spreadsheet_push/workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>

#include "platform/helper_process.h"
#include "platform/paths.h"
#include "text/number_text.h"

namespace tally {
namespace {

using Reading = SheetReading;

// The reading travels from the helper as texts, each a length and its bytes.
void PutText(std::string& out, const std::string& s) {
  // The length is in the machine's own byte order, as GetText copies it back: "12.5" travels as
  // four bytes holding 4, then its four characters.
  const auto n = static_cast<std::uint32_t>(s.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += s;
}

bool GetText(std::string_view& in, std::string& s) {
  std::uint32_t n = 0;
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  if (in.size() < n) return false;
  s.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

std::string Encode(const Reading& r) {
  std::string out;
  PutText(out, r.failure);
  PutText(out, std::to_string(r.sheet_rows) + " " + std::to_string(r.sheet_columns));
  for (const auto& c : r.cells) {
    PutText(out, c.text);
    PutText(out, c.error);
    // A cell is three texts even when all are empty, since Decode counts on that; an error value
    // that is too long gives "el".
    PutText(out, std::string(c.error_value ? "e" : "") + (c.too_long ? "l" : "") + (c.zero_formula ? "z" : ""));
  }
  std::string rows;
  for (const auto row : r.rows_with_data) rows += std::to_string(row) + " ";
  PutText(out, rows);
  // Lets Decode tell a whole reading from one cut short.
  PutText(out, "end");
  return out;
}

bool Decode(std::string_view in, std::size_t cells, Reading& r) {
  std::string size;
  if (!GetText(in, r.failure) || !GetText(in, size)) return false;
  if (std::sscanf(size.c_str(), "%u %u", &r.sheet_rows, &r.sheet_columns) != 2) return false;
  // After a failure no cells are expected, so the next text is taken as the rows.
  if (!r.failure.empty()) cells = 0;
  r.cells.resize(cells);
  std::string flags;
  for (auto& c : r.cells) {
    if (!GetText(in, c.text) || !GetText(in, c.error) || !GetText(in, flags)) return false;
    c.error_value = flags.find('e') != std::string::npos;
    c.too_long = flags.find('l') != std::string::npos;
    c.zero_formula = flags.find('z') != std::string::npos;
  }
  std::string rows;
  if (!GetText(in, rows)) return false;
  // "52 57 " gives 52 and 57; skipping the blanks after a number keeps the last one from reaching
  // strtol, which would find no digits and fail the decoding.
  for (const char* p = rows.c_str(); *p != '\0';) {
    char* end = nullptr;
    const long row = std::strtol(p, &end, 10);
    if (end == p) return false;
    r.rows_with_data.push_back(static_cast<std::int32_t>(row));
    p = end;
    while (*p == ' ') ++p;
  }
  std::string end;
  return GetText(in, end) && end == "end" && in.empty();
}

// The reading, by a helper process where the program has one.
Reading Read(const std::filesystem::path& path, const SheetExtent& e) {
  if (HelperProgram().empty()) return ReadFirstSheet(path, e);
  HelperOutcome helper = RunHelper({std::string(kReadWorkbookCommand), path.string(), std::to_string(e.rows),
                                    std::to_string(e.columns), std::to_string(e.looked_at_to),
                                    std::to_string(e.looked_at_columns)});
  if (!helper.started) return ReadFirstSheet(path, e);
  Reading r;
  // The cell count is not in the output: it comes from the extent that the helper was also given.
  const bool decoded =
      helper.succeeded && Decode(helper.output, static_cast<std::size_t>(e.rows) * static_cast<std::size_t>(e.columns), r);
  // Swapping with an empty string releases the buffer, where clear() could keep its capacity.
  std::string().swap(helper.output);
  if (!decoded) {
    // Decode may have filled part of the reading before it failed.
    r = Reading{};
    r.failure = "Cannot read the workbook " + path.string() +
                ": it is damaged (the workbook reader stopped on it)";
  }
  return r;
}

}  // namespace

Workbook::Workbook(std::filesystem::path path, int rows, int columns, int looked_at_to, int looked_at_columns)
    : path_(std::move(path)), read_rows_(rows), read_columns_(columns) {
  Reading r = Read(path_, {rows, columns, looked_at_to, looked_at_columns});
  if (!r.failure.empty()) throw WorkbookError(r.failure);
  sheet_rows_ = r.sheet_rows;
  sheet_columns_ = r.sheet_columns;
  cells_ = std::move(r.cells);
  rows_with_data_ = std::move(r.rows_with_data);
}

const Workbook::Cell& Workbook::At(int row, int column) const {
  static const Cell kEmpty;
  // The sheet's end is tested before the part read: with 50 rows read, row 60 is empty in a sheet
  // of 20 rows but throws in one of 80.
  if (row < 1 || column < 1 || static_cast<unsigned>(row) > sheet_rows_ ||
      static_cast<unsigned>(column) > sheet_columns_)
    return kEmpty;
  if (row > read_rows_ || column > read_columns_)
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                            " of " + path_.string() + " was not read");
  const Cell& cell = cells_[static_cast<std::size_t>((row - 1) * read_columns_ + (column - 1))];
  // An unreadable cell throws only when it is asked for, so the others stay usable.
  if (!cell.error.empty()) throw WorkbookError(cell.error);
  return cell;
}

std::string Workbook::ValueText(int row, int column) const { return At(row, column).text; }

bool Workbook::IsErrorValue(int row, int column) const { return At(row, column).error_value; }

bool Workbook::IsTooLong(int row, int column) const { return At(row, column).too_long; }

bool Workbook::IsZeroFormula(int row, int column) const { return At(row, column).zero_formula; }

int ServeWorkbookReading(const std::vector<std::string>& args) noexcept {
  try {
    if (args.size() != 5) return 2;
    const SheetExtent e{std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4])};
    if (e.rows < 0 || e.columns < 0 || e.looked_at_to < 0 || e.looked_at_columns < 0) return 2;
    std::string out;
    {
      // The block frees the reading before the output is written.
      const SheetReading reading = ReadFirstSheet(platform::PathFromUtf8(args[0]), e);
      out = Encode(reading);
    }
    return WriteToStandardOutput(out) ? 0 : 3;
  } catch (...) {
    return 4;
  }
}

}  // namespace tally
