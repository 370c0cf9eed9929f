#include "exports/daybook/date_checks.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace tally {
namespace {

using namespace std::chrono;

bool IsDigitAt(std::string_view text, std::size_t i) { return text[i] >= '0' && text[i] <= '9'; }

int NumberAt(std::string_view text, std::size_t pos, std::size_t len) {
  int n = 0;
  for (std::size_t i = pos; i < pos + len; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// The day, month and year fields of a text of one of the two forms, its year
// as typed; nothing for any other text.
struct Fields {
  int day, month, year;
  bool four_digit_year;
};

std::optional<Fields> FieldsOf(std::string_view text) {
  if ((text.size() != 8 && text.size() != 10) || text[2] != '/' || text[5] != '/') return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 2 && i != 5 && !IsDigitAt(text, i)) return std::nullopt;
  return Fields{NumberAt(text, 0, 2), NumberAt(text, 3, 2), NumberAt(text, 6, text.size() - 6),
                text.size() == 10};
}

// The calendar day of the fields, two-digit years through the window;
// year_month_day::ok() tells whether the calendar has it.
year_month_day DayOf(const Fields& f, const TwoDigitYearWindow& window) {
  const int y = f.four_digit_year ? f.year : window.Expand(f.year);
  return year{y} / month{static_cast<unsigned>(f.month)} / day{static_cast<unsigned>(f.day)};
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Why the calendar has not the day of the fields: "31/02/21: February 2021
// has 28 days."; empty when it has.
std::string CalendarReason(std::string_view text, const Fields& f, const TwoDigitYearWindow& window) {
  const std::string quoted(text);
  if (f.month < 1 || f.month > 12) return quoted + ": there is no month " + std::to_string(f.month) + ".";
  if (f.four_digit_year && f.year < 1) return quoted + ": there is no year 0.";
  if (f.day < 1) return quoted + ": there is no day 0.";
  const year_month_day d = DayOf(f, window);
  if (d.ok()) return {};
  const auto last = static_cast<unsigned>((d.year() / d.month() / std::chrono::last).day());
  return quoted + ": " + kMonths[f.month - 1] + " " + std::to_string(static_cast<int>(d.year())) + " has " +
         std::to_string(last) + " days.";
}

// The reason a text is not a date to run with, or empty when it is one.
std::string DateReason(const mydate& dates, std::string_view text) {
  const auto f = FieldsOf(text);
  if (!f) return std::string(kDateFormReason);
  const std::string calendar = CalendarReason(text, *f, dates.window());
  if (f->four_digit_year) return calendar;
  // dd/mm/yy as the window has always checked it.
  if (dates.IsValidDate(text)) return {};
  return calendar.empty() ? std::string(kDateFormReason) : calendar;
}

// The fields of text split at sep, each of digits only; nothing when a field
// is empty or holds anything else.
std::optional<std::vector<std::string_view>> DigitFields(std::string_view text, char sep) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(sep, start);
    const std::string_view f = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (f.empty()) return std::nullopt;
    for (std::size_t i = 0; i < f.size(); ++i)
      if (!IsDigitAt(f, i)) return std::nullopt;
    fields.push_back(f);
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

std::string TwoDigitField(std::string_view f) { return f.size() == 1 ? "0" + std::string(f) : std::string(f); }

}  // namespace

std::string DateInBoxForm(std::string_view typed) {
  const auto short_field = [](std::string_view f) { return f.size() <= 2; };
  if (const auto f = DigitFields(typed, '/'); f && f->size() == 3) {
    const auto& d = *f;
    if (short_field(d[0]) && short_field(d[1]) && (d[2].size() == 2 || d[2].size() == 4))
      return TwoDigitField(d[0]) + "/" + TwoDigitField(d[1]) + "/" + std::string(d[2]);
  }
  if (const auto f = DigitFields(typed, '-'); f && f->size() == 3) {
    const auto& d = *f;
    if (d[0].size() == 4 && short_field(d[1]) && short_field(d[2]))
      return TwoDigitField(d[2]) + "/" + TwoDigitField(d[1]) + "/" + std::string(d[0]);
  }
  return std::string(typed);
}

std::optional<DateWarning> CheckDayBookDates(const mydate& dates, std::string_view typed_from,
                                             std::string_view typed_to) {
  using Focus = DateWarning::Focus;
  const std::string from = DateInBoxForm(typed_from), to = DateInBoxForm(typed_to);
  if (std::string why = DateReason(dates, from); !why.empty())
    return DateWarning{"Please enter a valid date from.", "Invalid Date", Focus::kFrom, std::move(why)};
  if (std::string why = DateReason(dates, to); !why.empty())
    return DateWarning{"Please enter a valid date to.", "Invalid Date", Focus::kTo, std::move(why)};
  const auto range = [](std::string why) {
    return DateWarning{"Please enter a valid date range.", "Invalid Date Range", Focus::kTo, std::move(why)};
  };
  // A day that IsValidDate's own leap-year rule accepts but that the
  // calendar, with the two-digit years of this run, does not have (29/02/00
  // when 00 is 1900): no range can be made of it.
  const Fields f = *FieldsOf(from), t = *FieldsOf(to);
  for (const auto& [text, fields] : {std::pair<std::string_view, Fields>{from, f}, {to, t}})
    if (std::string why = CalendarReason(text, fields, dates.window()); !why.empty()) return range(why);
  if (sys_days{DayOf(t, dates.window())} < sys_days{DayOf(f, dates.window())})
    return range("Date To is before Date From.");
  return std::nullopt;
}

std::string QueryRange::Within(std::string_view column) const {
  const std::string c(column);
  return c + ">=#" + from + "# and " + c + "<=#" + to + "#";
}

DayRange DayRange::Of(const mydate& dates, std::string_view typed_from, std::string_view typed_to) {
  if (auto warning = CheckDayBookDates(dates, typed_from, typed_to)) throw DatesRefused(std::move(*warning));
  std::string from = DateInBoxForm(typed_from), to = DateInBoxForm(typed_to);
  const year_month_day first = DayOf(*FieldsOf(from), dates.window());
  const year_month_day last = DayOf(*FieldsOf(to), dates.window());
  return DayRange(first, last, std::move(from), std::move(to));
}

QueryRange DayRange::ForQueries() const {
  const auto month_first = [](const year_month_day& d) {
    char text[48];  // room for any number, so that the compiler sees nothing cut off
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()), static_cast<int>(d.year()));
    return std::string(text);
  };
  return QueryRange{month_first(first_), month_first(last_)};
}

}  // namespace tally
