#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally {

// Days as Tally writes them in requests and replies and the import files
// hold them: yyyymmdd.
struct DateSpan {
  std::string from, to;
};
// Widens the span (none: no day yet) to take in the day.
void Widen(std::optional<DateSpan>& span, const std::string& day);

// The span cut into calendar months, the first and last cut at the span's
// own days, so that no one reply holds more than a month of a company's
// vouchers. A span whose days are not eight digits, or that ends before it
// begins, is given whole.
std::vector<DateSpan> CalendarMonths(const DateSpan& span);

}  // namespace tally
