#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dates/mydate.h"
#include "exports/run_host.h"
#include "exports/steps.h"

namespace tally {

// The warning that ends a day-book run before any file is touched.
struct DateWarning {
  enum class Focus { kFrom, kTo };  // the date box that gets the focus afterwards

  std::string text;    // "Please enter a valid date from."
  std::string title;   // "Invalid Date"
  Focus focus;
  // What is wrong and what to type: "31/02/21: February 2021 has 28 days.",
  // "Date To is before Date From.", "Type the date as dd/mm/yy or
  // dd/mm/yyyy, e.g. 01/04/26."
  std::string reason;

  // The text and, on a second line, the reason: what the window's box and
  // the command line say.
  std::string Message() const { return text + "\n" + reason; }

  friend bool operator==(const DateWarning&, const DateWarning&) = default;
};

// The forms a date is typed in, in the window's date boxes and on the
// command line alike: dd/mm/yy, its year read through the run's two-digit
// year window, and dd/mm/yyyy, its year as it stands. Both fields of day and
// month have two digits.
//
// A date typed another way that says plainly which day it is, is taken in
// the form of the boxes (DateInBoxForm): a day or month of one digit gets
// its 0 ("1/4/26" is 01/04/26, "31/4/26" is 31/04/26), and a date written
// year first, yyyy-mm-dd ("2026-04-01", as a date is pasted from many
// programs), is dd/mm/yyyy (01/04/2026). Any other text is left as it is,
// and the checks below refuse it with kDateFormReason.
//
// The texts the checks are given are taken through DateInBoxForm first, so
// that the window and the command line accept the same texts, and what a
// reason quotes is the text in the boxes' form.
//
// The checks of the two date texts and of the range they form, in order: the
// From text, the To text, then To not earlier than From. Returns the first
// warning to show, or none when the run may go on.
//
// A dd/mm/yy text is checked as the window always has: IsValidDate, and only
// digits in the places of "##/##/##", so that only such a text may reach a
// query; a text that IsValidDate accepts but that is not of the form
// ("01-04-26", "1'/04/26", "12/ 5/20") gets the warning too. A dd/mm/yyyy
// text must be a day of the calendar in the years 1 to 9999.
// The reason given for a text that is not of either form.
inline constexpr std::string_view kDateFormReason =
    "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.";
// The text in the form of the date boxes, as said above: "1/4/26" gives
// "01/04/26", "2026-04-01" gives "01/04/2026"; any other text comes back as
// it is. Whether the calendar has the day is for the checks to say.
std::string DateInBoxForm(std::string_view typed);
std::optional<DateWarning> CheckDayBookDates(const mydate& dates, std::string_view from,
                                             std::string_view to);

// A range's days as every query of the run names them, month first between
// "#" (mm/dd/yyyy), made from the days in one place: DayRange::ForQueries.
struct QueryRange {
  std::string from, to;

  // The condition that a date column is in the range, both days included:
  // "billdt>=#04/10/2026# and billdt<=#04/12/2026#".
  std::string Within(std::string_view column) const;
};

// The two texts of a range refused: what() is the warning's Message().
class DatesRefused : public std::runtime_error {
 public:
  explicit DatesRefused(DateWarning warning)
      : std::runtime_error(warning.Message()), warning_(std::move(warning)) {}
  const DateWarning& warning() const { return warning_; }

 private:
  DateWarning warning_;
};

// The range of a day-book run, both days included: read once, where the run
// is asked for, from the two texts typed in the window's boxes or given on
// the command line.
class DayRange {
 public:
  // The range of the two texts, checked as CheckDayBookDates checks them,
  // their two-digit years through the run's window; DatesRefused with the
  // first warning when they are not a range.
  static DayRange Of(const mydate& dates, std::string_view from, std::string_view to);

  std::chrono::year_month_day first() const { return first_; }
  std::chrono::year_month_day last() const { return last_; }
  // The two texts in the boxes' form (DateInBoxForm), as the run says the
  // range: "No vouchers between 10/04/26 and 12/04/26".
  const std::string& first_text() const { return first_text_; }
  const std::string& last_text() const { return last_text_; }
  QueryRange ForQueries() const;

 private:
  DayRange(std::chrono::year_month_day first, std::chrono::year_month_day last, std::string first_text,
           std::string last_text)
      : first_(first), last_(last), first_text_(std::move(first_text)), last_text_(std::move(last_text)) {}

  std::chrono::year_month_day first_, last_;
  std::string first_text_, last_text_;
};

}  // namespace tally
