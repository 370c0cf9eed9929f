#include "dates/date_text.h"

#include <limits>
#include <optional>

#include "text/month_first.h"
#include "text/number_read.h"

namespace tally {

namespace {

const char* KindName(DateError::Kind kind) {
  switch (kind) {
    case DateError::Kind::kInvalidArgument: return "invalid argument";
    case DateError::Kind::kOverflow: return "overflow";
    case DateError::Kind::kTypeMismatch: return "type mismatch";
  }
  return "error";
}

}  // namespace

DateError::DateError(Kind kind, const std::string& message)
    : std::runtime_error(std::string(KindName(kind)) + ": " + message), kind_(kind) {}

namespace date_text {

using namespace std::chrono;

namespace {

constexpr sys_days kFirstDay{year{1} / January / 1};
constexpr sys_days kLastDay{year{9999} / December / 31};
constexpr sys_days kBaseDay{year{1970} / January / 1};

std::string Quoted(std::string_view s) {
  constexpr std::size_t kMax = 60;
  if (s.size() > kMax) return "\"" + std::string(s.substr(0, kMax)) + "...\"";
  return "\"" + std::string(s) + "\"";
}

// Reads the number at s[i] (an optional sign, digits, an optional "." with
// digits) and rounds it halves to even; advances i past it. Nothing when no
// digit is there.
std::optional<std::int64_t> NumberAt(std::string_view s, std::size_t& i) {
  std::size_t k = i;
  bool negative = false;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
  const std::size_t int_start = k;
  while (k < s.size() && IsDigit(s[k])) ++k;
  const std::string_view int_digits = s.substr(int_start, k - int_start);
  std::string_view frac_digits;
  if (k < s.size() && s[k] == '.' && k + 1 < s.size() && IsDigit(s[k + 1])) {
    const std::size_t frac_start = ++k;
    while (k < s.size() && IsDigit(s[k])) ++k;
    frac_digits = s.substr(frac_start, k - frac_start);
  } else if (!int_digits.empty() && k < s.size() && s[k] == '.') {
    ++k;  // "5." is 5
  }
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;

  std::int64_t value = 0;
  for (char c : int_digits) {
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
      Fail(DateError::Kind::kOverflow, Quoted(s) + " is too large a number");
    value = value * 10 + (c - '0');
  }
  if (!frac_digits.empty()) {
    const char first = frac_digits[0];
    bool up = first > '5';
    if (first == '5') {
      const bool beyond_half = frac_digits.substr(1).find_first_not_of('0') != std::string_view::npos;
      up = beyond_half || value % 2 == 1;
    }
    if (up) ++value;
  }
  i = k;
  return negative ? -value : value;
}

seconds Seconds(const TimeOfDay& t) { return hours{t.hour} + minutes{t.minute} + seconds{t.second}; }

std::optional<DateTime> MonthFirst(std::string_view s, const TwoDigitYearWindow& window) {
  const auto d = ReadMonthFirstDate(s);
  if (!d) return std::nullopt;
  const year_month_day date{year{d->short_year ? window.Expand(d->year) : d->year},
                            month{static_cast<unsigned>(d->month)},
                            day{static_cast<unsigned>(d->day)}};
  if (!date.ok() || sys_days{date} < kFirstDay || sys_days{date} > kLastDay) return std::nullopt;
  return DateTime{sys_days{date}} + Seconds(d->time);
}

}  // namespace

void Fail(DateError::Kind kind, const std::string& what) { throw DateError(kind, what); }

std::string_view Mid(std::string_view s, std::size_t pos, std::size_t len) {
  if (pos == 0 || pos > s.size()) return {};
  return s.substr(pos - 1, len);
}

std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::int64_t ReadLenient(std::string_view field) {
  std::size_t i = 0;
  return NumberAt(field, i).value_or(0);
}

std::int64_t ReadStrict(std::string_view field) {
  const std::string_view number = TrimBlanks(field);
  std::size_t i = 0;
  const auto value = NumberAt(number, i);
  if (!value || i != number.size())
    Fail(DateError::Kind::kTypeMismatch, Quoted(field) + " is not a number");
  return *value;
}

std::uint8_t ToUint8(std::int64_t value) {
  if (value < 0 || value > 255)
    Fail(DateError::Kind::kOverflow, std::to_string(value) + " does not fit 0 to 255");
  return static_cast<std::uint8_t>(value);
}

std::int16_t ToInt16(std::int64_t value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max())
    Fail(DateError::Kind::kOverflow, std::to_string(value) + " does not fit a 16-bit number");
  return static_cast<std::int16_t>(value);
}

std::int32_t ToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    Fail(DateError::Kind::kOverflow, std::to_string(value) + " does not fit a 32-bit number");
  return static_cast<std::int32_t>(value);
}

DateTime ReadMonthFirst(std::string_view text, const TwoDigitYearWindow& window) {
  if (const auto moment = MonthFirst(TrimBlanks(text), window)) return *moment;
  Fail(DateError::Kind::kTypeMismatch, Quoted(text) + " is not a date, read month first");
}

DateTime ReadDateOrTime(std::string_view text, const TwoDigitYearWindow& window) {
  const std::string_view s = TrimBlanks(text);
  if (const auto time = ReadTimeOfDay(s, 0)) return DateTime{kBaseDay} + Seconds(*time);
  if (const auto moment = MonthFirst(s, window)) return *moment;
  Fail(DateError::Kind::kTypeMismatch, Quoted(text) + " is not a date or a time");
}

sys_days AddToDay(DateTime moment, std::int64_t count) {
  const sys_days start = floor<days>(moment);
  if (count > (kLastDay - start).count() || count < (kFirstDay - start).count())
    Fail(DateError::Kind::kOverflow,
         std::to_string(count) + " days from " + DmyText(start) + " leave the years 1 to 9999");
  return start + days{count};
}

std::string TwoDigits(int value) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + value / 10 % 10);
  s[1] = static_cast<char>('0' + value % 10);
  return s;
}

std::string DmyText(sys_days d) {
  const year_month_day date{d};
  return TwoDigits(static_cast<int>(static_cast<unsigned>(date.day()))) + "/" +
         TwoDigits(static_cast<int>(static_cast<unsigned>(date.month()))) + "/" +
         TwoDigits(static_cast<int>(date.year()) % 100);
}

}  // namespace date_text
}  // namespace tally
