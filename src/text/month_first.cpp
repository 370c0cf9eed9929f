#include "text/month_first.h"

#include "text/number_read.h"

namespace tally {

std::optional<TimeOfDay> ReadTimeOfDay(std::string_view s, std::size_t i) {
  const auto h = ReadDigits(s, i, 2);
  if (!h || i >= s.size() || s[i++] != ':') return std::nullopt;
  const auto m = ReadDigits(s, i, 2);
  if (!m) return std::nullopt;
  int sec = 0;
  if (i < s.size()) {
    if (s[i++] != ':') return std::nullopt;
    const auto sv = ReadDigits(s, i, 2);
    if (!sv) return std::nullopt;
    sec = *sv;
  }
  if (i != s.size() || *h > 23 || *m > 59 || sec > 59) return std::nullopt;
  return TimeOfDay{*h, *m, sec};
}

std::optional<MonthFirstDate> ReadMonthFirstDate(std::string_view s) {
  MonthFirstDate d;
  std::size_t i = 0;
  const auto m = ReadDigits(s, i, 2);
  if (!m || i >= s.size() || s[i++] != '/') return std::nullopt;
  const auto day = ReadDigits(s, i, 2);
  if (!day || i >= s.size() || s[i++] != '/') return std::nullopt;
  const std::size_t year_start = i;
  const auto y = ReadDigits(s, i, 4);
  if (!y) return std::nullopt;
  d.month = *m, d.day = *day, d.year = *y;
  d.short_year = i - year_start <= 2;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != ' ') return std::nullopt;
    while (i < s.size() && s[i] == ' ') ++i;
    const auto t = ReadTimeOfDay(s, i);
    if (!t) return std::nullopt;
    d.time = *t;
  }
  return d;
}

}  // namespace tally
