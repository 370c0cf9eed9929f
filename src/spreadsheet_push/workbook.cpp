#include "spreadsheet_push/workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>

#include "spreadsheet_push/helper_process.h"
#include "text/number_text.h"

namespace tally {
namespace {

using Reading = SheetReading;

// The reading travels from the helper as texts, each a length and its bytes.
void PutText(std::string& out, const std::string& s) {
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
    PutText(out, c.error_value ? "e" : "");
  }
  PutText(out, "end");
  return out;
}

bool Decode(std::string_view in, std::size_t cells, Reading& r) {
  std::string size;
  if (!GetText(in, r.failure) || !GetText(in, size)) return false;
  if (std::sscanf(size.c_str(), "%u %u", &r.sheet_rows, &r.sheet_columns) != 2) return false;
  if (!r.failure.empty()) cells = 0;
  r.cells.resize(cells);
  std::string error_value;
  for (auto& c : r.cells) {
    if (!GetText(in, c.text) || !GetText(in, c.error) || !GetText(in, error_value)) return false;
    c.error_value = !error_value.empty();
  }
  std::string end;
  return GetText(in, end) && end == "end" && in.empty();
}

// The reading, by a helper process where the program has one.
Reading Read(const std::filesystem::path& path, int rows, int columns) {
  if (HelperProgram().empty()) return ReadFirstSheet(path, rows, columns);
  const HelperOutcome helper = RunHelper(
      {std::string(kReadWorkbookCommand), path.string(), std::to_string(rows), std::to_string(columns)});
  if (!helper.started) return ReadFirstSheet(path, rows, columns);
  Reading r;
  if (!helper.succeeded ||
      !Decode(helper.output, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), r)) {
    r = Reading{};
    r.failure = "Cannot read the workbook " + path.string() +
                ": it is damaged (the workbook reader stopped on it)";
  }
  return r;
}

}  // namespace

Workbook::Workbook(std::filesystem::path path, int rows, int columns)
    : path_(std::move(path)), read_rows_(rows), read_columns_(columns) {
  Reading r = Read(path_, rows, columns);
  if (!r.failure.empty()) throw WorkbookError(r.failure);
  sheet_rows_ = r.sheet_rows;
  sheet_columns_ = r.sheet_columns;
  cells_ = std::move(r.cells);
}

const Workbook::Cell& Workbook::At(int row, int column) const {
  static const Cell kEmpty;
  if (row < 1 || column < 1 || static_cast<unsigned>(row) > sheet_rows_ ||
      static_cast<unsigned>(column) > sheet_columns_)
    return kEmpty;
  if (row > read_rows_ || column > read_columns_)
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                            " of " + path_.string() + " was not read");
  const Cell& cell = cells_[static_cast<std::size_t>((row - 1) * read_columns_ + (column - 1))];
  if (!cell.error.empty()) throw WorkbookError(cell.error);
  return cell;
}

std::string Workbook::ValueText(int row, int column) const { return At(row, column).text; }

bool Workbook::IsErrorValue(int row, int column) const { return At(row, column).error_value; }

int ServeWorkbookReading(const std::vector<std::string>& args) noexcept {
  try {
    if (args.size() != 3) return 2;
    const int rows = std::stoi(args[1]), columns = std::stoi(args[2]);
    if (rows < 0 || columns < 0) return 2;
    return WriteToStandardOutput(Encode(ReadFirstSheet(args[0], rows, columns))) ? 0 : 3;
  } catch (...) {
    return 4;
  }
}

}  // namespace tally
