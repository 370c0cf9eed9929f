/*
 * Turns the values of workbook cells into the texts kept for them, by one set of rules for every
 * format. A number's format is first judged to a shape, from its code or its built-in id, and
 * NumberText then splits the value into days and a time of day by that shape. Dates that come in
 * parts or as ISO text skip the day count and join the same path at DateTimeText, so they look the
 * same as counted ones. The rest turns truth values, error codes and code points into text, tidies
 * line breaks, and caps the length while a text is put together.
 */
#include "spreadsheet_push/cell_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/number_text.h"

namespace tally::cell_text {
namespace {

// The civil date of a count of days from 1 March of year 0 (Howard
// Hinnant's days_from_civil, inverted).
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // The count passed in is from 1970-01-01; this moves its zero to 1 March of year 0, so that a
  // leap day falls at the end of a counted year.
  z += 719468;
  // An era is 400 years, 146097 days. Division truncates towards zero, so a negative count is
  // first lowered to land in the era before, which keeps doe from 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from March as 0, in groups of five with 153 days. Day 306 of such a year gives mp
  // 10, so January, day 1, and the year is raised by one below.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Days from 1970-01-01 of 1899-12-31, the day before day 1 of the 1900
// system, and of 1904-01-01, day 0 of the 1904 system.
constexpr std::int64_t k1899_12_31 = -25568;
constexpr std::int64_t k1904_01_01 = -24107;

std::string Two(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string DatePart(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
  return buf;
}

}  // namespace

Shape ShapeOfFormatCode(std::string_view code) {
  bool y = false, m = false, d = false, h = false, s = false;
  for (char c : code) {
    switch (c) {
      case 'y': case 'Y': y = true; break;
      case 'm': case 'M': m = true; break;
      case 'd': case 'D': d = true; break;
      case 'h': case 'H': h = true; break;
      case 's': case 'S': s = true; break;
      default: break;
    }
  }
  // An m is a month or a minute, told by the letters found with it: "h:mm" is a time, "mm/yy" a
  // date. One letter alone leaves a number.
  const bool date = m && (d || y);
  const bool time = (h && (m || s)) || (m && s);
  // Tested before the plain date and the time, since "dd/mm/yyyy hh:mm" meets both of those
  // conditions too.
  if (date && (h || s)) return Shape::kDateTime;
  if (date) return Shape::kDate;
  if (time) return Shape::kTime;
  return Shape::kNumber;
}

Shape ShapeOfBuiltinFormat(int id) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
      (id >= 50 && id <= 58))
    return Shape::kDate;
  if (id == 22) return Shape::kDateTime;
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) return Shape::kTime;
  return Shape::kNumber;
}

std::string NumberText(double value, Shape shape, DateSystem system) {
  // NaN and the infinities must leave here, as they cannot be converted to a whole number of days.
  if (shape == Shape::kNumber || !std::isfinite(value) || value > 2958466)
    return PlainNumberText(value);
  // The whole days give the date (a day before day 1 of the 1900 system is
  // shown as its day 1, day 60 as the 29 February 1900 that was not), the
  // fraction the time of day to the nearest second.
  auto days = static_cast<std::int64_t>(std::floor(value));
  // These values stand as they are for day 60 of the 1900 system, a date that CivilFromDays cannot
  // give.
  int year = 1900, month = 2, day = 29;
  if (system == DateSystem::k1904) {
    CivilFromDays(k1904_01_01 + days, year, month, day);
  } else if (days != 60) {
    if (days < 1) days = 1;
    // Days after 60 count one too many because of that extra leap day: 61 becomes -25568 + 61 - 1
    // = -25508, which is 1 March 1900.
    CivilFromDays(k1899_12_31 + days - (days > 60 ? 1 : 0), year, month, day);
  }
  // Floor, not truncation, keeps the fraction from being negative. 0.75 gives 64800 seconds, shown
  // as 18:00:00.
  const auto seconds = static_cast<int>(std::lround((value - std::floor(value)) * 86400.0));
  return DateTimeText(year, month, day, seconds / 3600, seconds / 60 % 60, seconds % 60, shape);
}

std::string DateTimeText(int year, int month, int day, int hour, int minute, int second, Shape shape) {
  const std::string time = Two(hour) + ":" + Two(minute) + ":" + Two(second);
  switch (shape) {
    case Shape::kDate: return DatePart(year, month, day);
    case Shape::kDateTime: return DatePart(year, month, day) + " " + time;
    case Shape::kTime: return time;
    case Shape::kNumber: break;
  }
  // Reached for a number's shape, which parts of a date cannot be shown in: they are shown as a
  // date.
  return DatePart(year, month, day);
}

namespace {
// Gives 0 where the text is too short or no digit stands at that place, since from_chars then
// leaves v untouched.
int Part(std::string_view text, std::size_t at, std::size_t length) {
  int v = 0;
  if (at + length <= text.size()) std::from_chars(text.data() + at, text.data() + at + length, v);
  return v;
}
}  // namespace

std::string IsoDateText(std::string_view v, Shape shape) {
  const bool time = v.size() >= 19 && v[10] == 'T';
  double second = 0;
  // Read to the end of the text so that a fraction counts: "05.6" is rounded to 6 below. A zone
  // mark after the digits just ends the number.
  if (time) std::from_chars(v.data() + 17, v.data() + v.size(), second);
  if (shape == Shape::kNumber) shape = time ? Shape::kDateTime : Shape::kDate;
  return DateTimeText(Part(v, 0, 4), Part(v, 5, 2), Part(v, 8, 2), time ? Part(v, 11, 2) : 0,
                      time ? Part(v, 14, 2) : 0, static_cast<int>(std::lround(second)), shape);
}

std::string BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

namespace {
struct ErrorCode {
  std::uint8_t code;
  const char* text;
};
// Searched by code in ErrorText and by text in IsErrorText, so whatever the one writes the other
// knows. The array's size has to follow an added entry.
constexpr std::array<ErrorCode, 7> kErrors = {{{0x00, "#NULL!"},
                                               {0x07, "#DIV/0!"},
                                               {0x0F, "#VALUE!"},
                                               {0x17, "#REF!"},
                                               {0x1D, "#NAME?"},
                                               {0x24, "#NUM!"},
                                               {0x2A, "#N/A"}}};
}  // namespace

std::string ErrorText(std::uint8_t code) {
  for (const auto& e : kErrors)
    if (e.code == code) return e.text;
  return "#N/A";
}

bool IsErrorText(std::string_view text) {
  for (const auto& e : kErrors)
    if (text == e.text) return true;
  return false;
}

// The caller must have joined UTF-16 surrogate pairs already. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string OneLine(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR at the very end of the text has no LF after it and becomes a blank itself.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: the LF's blank
    out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  return out;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void BoundedText::Append(std::string_view piece) {
  // Once a piece was cut, later ones are dropped even if they would fit, so the text kept is an
  // unbroken beginning of the whole.
  if (too_long_) return;
  // The subtraction cannot wrap, as both Append methods hold text_ to kLongestText at most. Adding
  // the sizes instead could overflow.
  if (piece.size() > kLongestText - text_.size()) {
    // Cut at the start of a character, so the text kept stays UTF-8.
    std::size_t keep = kLongestText - text_.size();
    while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) --keep;
    text_.append(piece.substr(0, keep));
    too_long_ = true;
    return;
  }
  text_.append(piece);
}

void BoundedText::Append(std::size_t count, char c) {
  if (too_long_) return;
  if (count > kLongestText - text_.size()) {
    // Fills up to the last byte without looking for a character's start, which suits a c that is a
    // whole character, such as a blank.
    text_.append(kLongestText - text_.size(), c);
    too_long_ = true;
    return;
  }
  text_.append(count, c);
}

}  // namespace tally::cell_text
