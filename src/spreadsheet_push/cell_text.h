#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one set of rules by which a workbook cell becomes text, whichever
// format the workbook is in, so that one workbook saved as .xls, .xlsx, .ods
// or .csv gives the same texts. They are those of the .xls reading (FreeXL):
// a number in its plain number text, a date as dd/mm/yyyy, a date and time
// as dd/mm/yyyy hh:mm:ss, a time as hh:mm:ss.
namespace tally::cell_text {

// How a number format shows a number: as a number, a date, a date and time
// or a time of day.
enum class Shape { kNumber, kDate, kDateTime, kTime };

// The shape of a number format code ("dd/mm/yyyy", "0.00"), as the .xls
// reading judges it: a date where the code has m with d or y, a time where it
// has h or s with m, or h with s.
Shape ShapeOfFormatCode(std::string_view code);
// The shape of one of the built-in formats (by id) that a workbook may use
// without writing their codes down.
Shape ShapeOfBuiltinFormat(int id);

// The day numbers of a workbook: counted from 1900 (1 is 1 January 1900,
// with the 29 February 1900 that Lotus counted) or from 1904 (0 is 1 January
// 1904).
enum class DateSystem { k1900, k1904 };

// A number as its format shows it.
std::string NumberText(double value, Shape shape, DateSystem system = DateSystem::k1900);
// A date and time given in parts (as a workbook that keeps dates as dates
// does) in the shape given.
std::string DateTimeText(int year, int month, int day, int hour, int minute, int second, Shape shape);
// An ISO 8601 date ("2024-03-01") or date and time ("2024-03-01T18:30:05"),
// as .ods and some .xlsx keep them: in the shape given, or where that is a
// number's, as a date or a date and time by what the text holds.
std::string IsoDateText(std::string_view iso, Shape shape = Shape::kNumber);
// TRUE or FALSE.
std::string BoolText(bool value);
// The text of a BIFF error code (0x07 is "#DIV/0!"); "#N/A" for a code
// that is none.
std::string ErrorText(std::uint8_t code);
// Whether a text is one of the error values a spreadsheet shows.
bool IsErrorText(std::string_view text);

// Appends the character of that code point in UTF-8 (the readers' texts
// come in UTF-16 and in escapes of code points).
void AppendUtf8(std::string& out, std::uint32_t code_point);

// A cell's text on one line: every line break (CR LF, LF, CR) and tab
// becomes one blank.
std::string OneLine(std::string text);

// Whether a cell's text is empty once on one line and without its blanks:
// nothing but blanks, tabs and line breaks.
bool IsBlank(std::string_view text);

// The most of a cell's text that is kept, in bytes of UTF-8: more than any
// name Tally keeps, or any text of a ledger's. A reader keeps the first
// kLongestText bytes of a longer text and marks it as too long; what comes
// after them is read past, never held.
inline constexpr std::size_t kLongestText = 65536;

// A cell's text as a reader puts it together piece by piece, kept within
// kLongestText.
class BoundedText {
 public:
  void Append(std::string_view piece);
  void Append(std::size_t count, char c);
  void Clear() {
    text_.clear();
    too_long_ = false;
  }
  const std::string& text() const { return text_; }
  std::string Take() { return std::move(text_); }
  bool too_long() const { return too_long_; }

 private:
  std::string text_;
  bool too_long_ = false;
};

}  // namespace tally::cell_text
