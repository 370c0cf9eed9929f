// The .csv reader: UTF-8 (a byte order mark is skipped), the cells
// separated by commas, semicolons or tabs - whichever the first line has
// most of - and quoted with double quotes where they hold a separator, a
// quote (doubled) or a line break. Every cell is a text as it stands.
#include <string>
#include <vector>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/sheet_reading.h"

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

}  // namespace

void ReadCsv(const SheetRequest& request, SheetReading& r) {
  std::string_view text = request.content;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const char separator = SeparatorOf(text);
  long row = 0, column = 0;
  std::string field;
  bool quoted = false;     // inside a quoted part of the field
  bool any = false;        // the row has begun
  const auto end_field = [&] {
    if (request.Holds(row, column)) {
      SheetCell& cell = request.At(r, row, column);
      cell.error_value = cell_text::IsErrorText(field);
      cell.text = field;
    }
    r.sheet_columns = std::max<unsigned>(r.sheet_columns, static_cast<unsigned>(column + 1));
    field.clear();
    ++column;
  };
  const auto end_row = [&] {
    end_field();
    ++row;
    column = 0;
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      field += c;
    }
  }
  if (any || quoted) end_row();  // the last line without a line end
  r.sheet_rows = static_cast<unsigned>(row);
}

}  // namespace tally
