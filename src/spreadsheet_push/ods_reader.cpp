// The .ods reader, on the ZIP archive and XML parser of zip_xml: the first
// table of content.xml, its rows and cells with their repeats. A cell's
// value is in its attributes (office:value, office:date-value,
// office:time-value, office:boolean-value, office:string-value), which a
// formula cell carries as the result the writer stored; a text cell's text
// is its paragraphs, one line each.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally {
namespace {

using cell_text::Shape;

// A count of repeats, within what a sheet can have (a sheet of LibreOffice
// has 1,048,576 rows), so that no sum of them overflows.
long Count(std::string_view text) {
  long n = 1;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Text that is missing, malformed, zero, negative or out of range counts as one, so an element
  // without the attribute stands for itself. A large count is cut: 20000000 becomes 16,777,216.
  return ec == std::errc() && n > 0 ? std::min(n, 1L << 24) : 1;
}

double Number(std::string_view text) {
  // from_chars leaves v alone when it can read no number, so a missing attribute gives 0.
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// "PT06H15M00S" (a duration) as a time of day.
std::string TimeValueText(std::string_view v) {
  // Only what follows the T is summed, so an M there means minutes. PT06H15M00S gives 6 * 3600 +
  // 15 * 60 + 0 = 22500 seconds, and 22500 / 86400 is about 0.26 of a day. Text with no T is given
  // back unchanged.
  double seconds = 0, part = 0;
  std::size_t at = v.find('T');
  if (at == std::string_view::npos) return std::string(v);
  for (std::size_t i = at + 1; i < v.size();) {
    std::size_t j = i;
    while (j < v.size() && (std::isdigit(static_cast<unsigned char>(v[j])) || v[j] == '.')) ++j;
    part = Number(v.substr(i, j - i));
    // Digits with no unit letter behind them are left out of the sum.
    if (j >= v.size()) break;
    seconds += part * (v[j] == 'H' ? 3600 : v[j] == 'M' ? 60 : 1);
    i = j + 1;
  }
  return cell_text::NumberText(seconds / 86400.0, Shape::kTime);
}

// Follows the first table as a state machine: start() sets the repeats and a cell's stored value,
// text() gathers its paragraphs, EndCell() spreads the finished cell over its columns and EndRow()
// the finished row over its rows. The request and the reading are held by reference, so both must
// outlive the object.
class Content final : public zip_xml::Handler {
 public:
  Content(const SheetRequest& request, SheetReading& reading) : request_(request), reading_(reading) {}

  void start(std::string_view ns, std::string_view name) {
    // Taken over and cleared before the early returns below, so that the attributes of an element
    // passed over are not met again at a later one.
    const zip_xml::Attributes attributes = std::move(attributes_);
    attributes_.Clear();
    const auto get = [&attributes](std::string_view n, std::string_view a) { return attributes.Get(n, a); };
    if (ns == "table" && name == "table") {
      ++tables_;
      return;
    }
    if (tables_ != 1 || done_) return;
    if (ns == "table" && name == "table-row") {
      row_repeat_ = Count(get("table", "number-rows-repeated"));
      column_ = 0;
      row_has_value_ = false;
    } else if (ns == "table" && (name == "table-cell" || name == "covered-table-cell")) {
      in_cell_ = true;
      cell_repeat_ = Count(get("table", "number-columns-repeated"));
      cell_ = Cell{};
      const bool formula = !get("table", "formula").empty();
      const std::string_view type = get("office", "value-type");
      const bool error = get("calcext", "value-type") == "error";
      // Tested before office:value-type, so a cell marked as an error is not taken for a text. Its
      // text stays empty here, which makes EndCell() use the paragraphs.
      if (error) {
        cell_.kind = Cell::kError;
      } else if (type == "float" || type == "percentage" || type == "currency") {
        cell_.kind = Cell::kValue;
        const double value = Number(get("office", "value"));
        cell_.text = cell_text::NumberText(value, Shape::kNumber);
        // A 0 typed into the cell does not set this; only a formula's 0 does.
        cell_.zero_formula = formula && value == 0;
      } else if (type == "date") {
        cell_.kind = Cell::kValue;
        cell_.text = cell_text::IsoDateText(get("office", "date-value"));
      } else if (type == "time") {
        cell_.kind = Cell::kValue;
        cell_.text = TimeValueText(get("office", "time-value"));
      } else if (type == "boolean") {
        cell_.kind = Cell::kValue;
        cell_.text = cell_text::BoolText(get("office", "boolean-value") == "true");
      } else if (type == "string") {
        cell_.kind = Cell::kString;
        // With the attribute the kind becomes kValue, so EndCell() leaves this text alone; without
        // it the kind stays kString and the text comes from the paragraphs.
        if (const auto value = attributes.Find("office", "string-value")) {
          cell_.kind = Cell::kValue;
          cell_text::BoundedText text;
          text.Append(*value);
          cell_.too_long = text.too_long();
          cell_.text = text.Take();
        }
        if (formula && cell_text::IsErrorText(cell_.text)) cell_.kind = Cell::kError;
      }
    } else if (in_cell_ && ns == "text") {
      if (name == "p" || name == "h") {
        // The line end goes between paragraphs, not before the first: "a" and "b" make "a\nb".
        if (paragraphs_++ > 0) paragraph_text_.Append(1, '\n');
        ++in_paragraph_;
      } else if (in_paragraph_ > 0 && name == "s") {
        // A count of 3 gives three blanks and a missing one gives a single blank. The cap keeps
        // one small element from adding millions.
        paragraph_text_.Append(static_cast<std::size_t>(std::min(Count(get("text", "c")), 1000L)), ' ');
      } else if (in_paragraph_ > 0 && name == "tab") {
        paragraph_text_.Append(1, '\t');
      } else if (in_paragraph_ > 0 && name == "line-break") {
        paragraph_text_.Append(1, '\n');
      }
    }
  }

  void end(std::string_view ns, std::string_view name) {
    if (tables_ != 1 || done_) return;
    if (ns == "table" && name == "table") {
      done_ = true;
    } else if (ns == "table" && name == "table-row") {
      EndRow();
    } else if (ns == "table" && (name == "table-cell" || name == "covered-table-cell")) {
      EndCell();
    } else if (in_cell_ && ns == "text" && (name == "p" || name == "h")) {
      --in_paragraph_;
    }
  }

  void text(std::string_view text) {
    // Characters outside a paragraph, such as the white space between elements, are dropped.
    if (in_cell_ && in_paragraph_ > 0) paragraph_text_.Append(text);
  }

  int tables() const { return tables_; }
  bool done() const { return done_; }

 private:
  struct Cell {
    // kValue has its text from an attribute, kString waits for the paragraphs, and kEmpty may
    // still become kString at the cell's end.
    enum Kind { kEmpty, kValue, kString, kError } kind = kEmpty;
    std::string text;
    bool too_long = false;
    bool zero_formula = false;
  };

  void EndCell() {
    in_cell_ = false;
    // The paragraphs supply the text where no attribute did: for a plain text, for an error
    // without a text, and for a cell that names no type yet has paragraphs.
    if (cell_.kind == Cell::kString || (cell_.kind == Cell::kError && cell_.text.empty()) ||
        (cell_.kind == Cell::kEmpty && paragraphs_ > 0)) {
      cell_.too_long = paragraph_text_.too_long();
      cell_.text = paragraph_text_.Take();
    }
    if (cell_.kind == Cell::kEmpty && paragraphs_ > 0) cell_.kind = Cell::kString;
    paragraph_text_.Clear();
    paragraphs_ = 0;
    in_paragraph_ = 0;
    // Empty cells only move column_ on, so a long empty repeat at a row's end does not widen the
    // sheet.
    if (cell_.kind != Cell::kEmpty) {
      row_has_value_ = true;
      reading_.sheet_columns = static_cast<unsigned>(std::max<long>(reading_.sheet_columns, column_ + cell_repeat_));
      // A repeat may run far past the columns wanted, so copying stops at the wider of the two
      // limits. With column_ 1, a repeat of 1000 and limits of 3, only columns 1 and 2 are filled.
      const long last = std::min<long>(column_ + cell_repeat_,
                                       std::max(request_.extent.columns, request_.extent.looked_at_columns));
      for (long c = column_; c < last; ++c) {
        SheetCell cell;
        cell.text = cell_.text;
        cell.error_value = cell_.kind == Cell::kError;
        cell.too_long = cell_.too_long;
        cell.zero_formula = cell_.zero_formula;
        // Judged before std::move gives the cell away.
        if (request_.LooksAt(row_, c) && HoldsData(cell)) row_has_data_ = true;
        request_.Put(reading_, row_, c, std::move(cell));
      }
    }
    column_ += cell_repeat_;
  }

  void EndRow() {
    if (row_has_value_) {
      // row_ counts from 0, so the sum is the last row counted from 1: row_ 9 repeated 3 times
      // covers rows 10 to 12 and gives 12.
      reading_.sheet_rows = static_cast<unsigned>(std::min<long>(row_ + row_repeat_, 1L << 31));
      // The rows repeated take the cells of the first.
      for (long r = row_ + 1; r < row_ + row_repeat_ && request_.Holds(r, 0); ++r)
        for (long c = 0; c < request_.extent.columns; ++c) request_.At(reading_, r, c) = request_.At(reading_, row_, c);
      // A row that is held is judged afresh by its stored cells; a row past those keeps what
      // EndCell() found, as nothing of it is stored to look at.
      if (request_.Holds(row_, 0)) row_has_data_ = false;
      for (long c = 0; c < std::min(request_.extent.columns, request_.extent.looked_at_columns); ++c)
        row_has_data_ = row_has_data_ || (request_.Holds(row_, c) && HoldsData(request_.At(reading_, row_, c)));
      if (row_has_data_)
        for (long r = row_; r < row_ + row_repeat_ && r < request_.extent.looked_at_to; ++r)
          if (request_.LooksAt(r, 0)) request_.MarkRow(reading_, r);
    }
    row_has_data_ = false;
    // Empty rows advance the position too, or the rows after them would land too high.
    row_ += row_repeat_;
  }

  const SheetRequest& request_;
  SheetReading& reading_;
  int tables_ = 0;
  bool done_ = false;
  long row_ = 0, row_repeat_ = 1, column_ = 0, cell_repeat_ = 1;
  bool row_has_value_ = false;
  bool row_has_data_ = false;  // in the columns looked at
  bool in_cell_ = false;
  int in_paragraph_ = 0;
  int paragraphs_ = 0;
  cell_text::BoundedText paragraph_text_;
  Cell cell_;
};

// META-INF/manifest.xml: whether a part is encrypted (the workbook was
// saved with a password).
struct Manifest final : zip_xml::Handler {
  bool encrypted = false;
  bool done() const { return encrypted; }
  void start(std::string_view, std::string_view name) {
    // Once true it stays true, and done() then reports that nothing more is needed.
    encrypted = encrypted || name == "encryption-data";
    attributes_.Clear();
  }
  void end(std::string_view, std::string_view) {}
  void text(std::string_view) {}
};

}  // namespace

void ReadOds(const SheetRequest& request, SheetReading& reading) {
  zip_xml::Archive zip(request.path);
  Manifest manifest;
  // Read before content.xml, so that a protected workbook is reported as such and not as damaged.
  // The result is not looked at: an archive without this part goes on as unencrypted.
  zip_xml::Parse(zip, "META-INF/manifest.xml", manifest);
  if (manifest.encrypted) throw WorkbookError("it is protected by a password: save it without one");
  Content content(request, reading);
  if (!zip_xml::Parse(zip, "content.xml", content)) throw WorkbookError("it is damaged: it has no content.xml");
  if (content.tables() == 0) throw WorkbookError("it has no sheet");
}

}  // namespace tally
