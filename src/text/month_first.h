#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tally {

// A time of day written "h:nn" or "hh:nn", optionally ":ss".
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

// Reads a time of day at s[i] that runs to the end of s: hours 0 to 23,
// minutes and seconds 0 to 59. Nothing when s from i is not one.
std::optional<TimeOfDay> ReadTimeOfDay(std::string_view s, std::size_t i);

// A date written month first, "m/d/y" (one or two digits for the month and
// the day, one to four for the year), then optionally blanks and a time of
// day, as the date literals of queries and the dates the date class reads
// are written.
struct MonthFirstDate {
  int month = 0, day = 0, year = 0;
  bool short_year = false;  // the year had one or two digits: it wants a century
  TimeOfDay time;
};

// Reads the whole text as a month-first date: months 1 to 12, days 1 to 31
// (whether the month has that day is the caller's to tell). Nothing when the
// text is not one; blanks around it are not taken.
std::optional<MonthFirstDate> ReadMonthFirstDate(std::string_view text);

}  // namespace tally
