#include "dates/date_span.h"

#include <algorithm>

namespace tally {

void Widen(std::optional<DateSpan>& span, const std::string& day) {
  if (!span) span = DateSpan{day, day};
  if (day < span->from) span->from = day;
  if (day > span->to) span->to = day;
}

std::vector<DateSpan> CalendarMonths(const DateSpan& span) {
  const auto digits = [](const std::string& d) {
    return d.size() == 8 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(span.from) || !digits(span.to) || span.to < span.from) return {span};
  const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  std::vector<DateSpan> months;
  int y = std::stoi(span.from.substr(0, 4)), m = std::stoi(span.from.substr(4, 2));
  for (std::string from = span.from; from <= span.to;) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = m == 2 && leap ? 29 : kDays[(m - 1) % 12];
    months.push_back({from, std::min(std::to_string(y) + two(m) + two(last), span.to)});
    if (++m > 12) {
      m = 1;
      ++y;
    }
    from = std::to_string(y) + two(m) + "01";
  }
  return months;
}

}  // namespace tally
