// The .csv reader: UTF-8 (a byte order mark is skipped), the cells
// separated by commas, semicolons or tabs - whichever the first line has
// most of - and quoted with double quotes where they hold a separator, a
// quote (doubled) or a line break. Every cell is a text as it stands.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"

namespace tally {
namespace {

// The separator the first line uses most, outside quotes: a comma, a
// semicolon or a tab (a comma where none is there: one column).
char SeparatorOf(std::string_view text) {
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (semicolon > comma && semicolon >= tab) return ';';
  if (tab > comma && tab > semicolon) return '\t';
  return ',';
}

// Whether bytes, read piece by piece, are UTF-8: a character cut between
// two pieces is finished in the next.
class Utf8Check {
 public:
  bool Take(std::string_view s) {
    for (const char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      if (left_ > 0) {
        if ((c & 0xC0) != 0x80) return false;
        --left_;
        continue;
      }
      if (c < 0x80) continue;
      if (c < 0xC2) return false;
      left_ = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
      if (left_ < 0) return false;
    }
    return true;
  }
  bool complete() const { return left_ == 0; }

 private:
  int left_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The cells, as the bytes come: a field ends at a separator outside quotes,
// a row at a line end outside quotes.
class CsvCells {
 public:
  CsvCells(const SheetRequest& request, SheetReading& reading) : request_(request), r_(reading) {}

  void Take(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;  // CR LF: one line end
      }
      if (quote_pending_) {  // a quote inside quotes: doubled, or the end of the quoted part
        quote_pending_ = false;
        if (c == '"') {
          field_.Append(1, '"');
          continue;
        }
        quoted_ = false;
      }
      if (quoted_) {
        if (c == '"') quote_pending_ = true;
        else field_.Append(1, c);
        continue;
      }
      any_ = true;
      if (c == '"') {
        quoted_ = true;
      } else if (c == separator_) {
        EndField();
      } else if (c == '\r' || c == '\n') {
        after_cr_ = c == '\r';
        EndRow();
      } else {
        // The run of plain bytes up to the next one that means something.
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '"' && text[j] != separator_ && text[j] != '\r' && text[j] != '\n') ++j;
        field_.Append(text.substr(i, j - i));
        i = j - 1;
      }
    }
  }

  void Finish() {
    if (quote_pending_) quoted_ = false;
    if (any_ || quoted_) EndRow();  // the last line without a line end
    r_.sheet_rows = static_cast<unsigned>(row_);
  }

  void set_separator(char c) { separator_ = c; }
  // Whether a row among those read held something in fewer than
  // kTableColumns cells.
  bool short_row() const { return short_row_; }
  // Whether any cell is not blank.
  bool any_data() const { return any_data_; }

 private:
  void EndField() {
    SheetCell cell;
    cell.error_value = cell_text::IsErrorText(field_.text());
    cell.too_long = field_.too_long();
    cell.text = field_.Take();
    row_has_data_ = row_has_data_ || !cell_text::IsBlank(cell.text);
    any_data_ = any_data_ || row_has_data_;
    field_.Clear();
    request_.Put(r_, row_, column_, std::move(cell));
    r_.sheet_columns = std::max<unsigned>(r_.sheet_columns, static_cast<unsigned>(column_ + 1));
    ++column_;
  }
  void EndRow() {
    if (row_ < request_.extent.rows && column_ + 1 < kTableColumns && (row_has_data_ || !cell_text::IsBlank(field_.text())))
      short_row_ = true;
    EndField();
    row_has_data_ = false;
    ++row_;
    column_ = 0;
    any_ = false;
  }

  const SheetRequest& request_;
  SheetReading& r_;
  char separator_ = ',';
  long row_ = 0, column_ = 0;
  cell_text::BoundedText field_;
  bool quoted_ = false;         // inside a quoted part of the field
  bool quote_pending_ = false;  // a quote inside quotes, its meaning told by what follows
  bool after_cr_ = false;       // the last byte ended a line with CR
  bool any_ = false;            // the row has begun
  bool row_has_data_ = false;   // a cell of the row so far is not blank
  bool short_row_ = false;
  bool any_data_ = false;
};

}  // namespace

void ReadCsv(const SheetRequest& request, SheetReading& r, bool table_only) {
  std::unique_ptr<std::FILE, FileCloser> f(platform::OpenStream(request.path, "rb"));
  if (!f) throw WorkbookError(std::strerror(errno));
  CsvCells cells(request, r);
  Utf8Check utf8;
  std::vector<char> buf(1 << 16);
  bool first = true;
  // The first line, to tell the separator by, is looked at as far as the
  // first piece holds it.
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (std::ferror(f.get())) throw WorkbookError(std::strerror(errno));
    std::string_view piece(buf.data(), n);
    if (piece.find('\0') != std::string_view::npos)
      throw WorkbookError(std::string("it is not a workbook (") + kFormatsRead + ")");
    if (!utf8.Take(piece)) throw WorkbookError("it is a text that is not UTF-8: save it as CSV in UTF-8");
    if (first) {
      if (piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
      cells.set_separator(SeparatorOf(piece));
      first = false;
    }
    cells.Take(piece);
    if (n < buf.size()) break;
  }
  if (!utf8.complete()) throw WorkbookError("it is a text that is not UTF-8: save it as CSV in UTF-8");
  cells.Finish();
  if (table_only && (cells.short_row() || !cells.any_data())) throw NotAWorkbook("plain text");
}

}  // namespace tally
