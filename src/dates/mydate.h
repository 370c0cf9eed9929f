#pragma once

// The date and time class of the program: checks, converts, compares and
// computes with date texts and times of day held as text.
//
// Texts:
//  - dd/mm/yy text: "26/06/20", the form of the date boxes; an empty box reads
//    "  /  /  ". mm/dd/yy text: the same month first, the form of query dates.
//  - a date text may carry, after one blank, a time of day "hh:nn" (24-hour):
//    "26/06/20 10:30".
//  - time text: "hh:nn".
// Positions below count from 1, as the characters of a box are counted.
//
// Field readings. A field is read as a number in one of two ways, both
// rounding a fraction to the nearest whole number, halves to the even one:
//  - lenient: the number at the start of the field (an optional sign, digits,
//    an optional "." with digits), stopping at the first other character; a
//    field that does not start with a number reads 0 ("5a" is 5, "ab" is 0).
//  - strict: the whole field must be a number; blanks around it are allowed
//    (" 5" is 5), anything else, a field of blanks or an empty one included,
//    fails with a type mismatch.
//
// Month-first date reading. Where a method needs a calendar date it reads a
// mm/dd/yy text: month and day of one or two digits, a year of one or two
// digits expanded through the two-digit-year window (three or four digits are
// a full year), then optionally blanks and a time "h:nn" or "hh:nn" (with
// ":ss" allowed); without a time it stands for midnight. A text that is not
// such a date of the calendar fails with a type mismatch. Years run from 1 to
// 9999; a date computed outside them fails with an overflow.
//
// Failures: every method either returns its result or throws DateError; none
// catches anything. Nothing here reads the process locale.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dates/clock.h"
#include "dates/year_window.h"

namespace tally {

// The failure of a mydate method. The message names the kind and the text it
// met: `type mismatch: "ab" is not a number`.
class DateError : public std::runtime_error {
 public:
  enum class Kind {
    kInvalidArgument,  // a date text with fewer than two separators
    kOverflow,         // a value that does not fit its number, a blank past position 255
    kTypeMismatch,     // a field that is not a number, a text that is not a date or time
  };
  DateError(Kind kind, const std::string& message);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class mydate {
 public:
  // The window expands two-digit years in the month-first date reading; pass
  // the one the database connection uses. The clock is read by SetTime and
  // must outlive this object.
  explicit mydate(TwoDigitYearWindow window = {}, const Clock& clock = SystemClock::Instance())
      : window_(window), clock_(&clock) {}

  // The window through which two-digit years are read.
  const TwoDigitYearWindow& window() const { return window_; }

  // ---- Checks and conversions of date texts ----

  // dd/mm/yy to mm/dd/yy: the first two fields exchanged, each one-character
  // field padded with "0" first ("1/5/20" gives "05/01/20"). Everything from
  // the first blank on is carried over unchanged ("12/05/20 10:30" gives
  // "05/12/20 10:30"). The result is built from the fixed positions 1-2, 4-5
  // and 7-8 of the padded date, so a longer field is cut. Fails with invalid
  // argument for fewer than two "/" before the first blank, and with overflow
  // when the first blank lies past position 255.
  std::string imdydate(std::string_view ddmmyydate) const;
  // mm/dd/yy to dd/mm/yy: exactly imdydate (the exchange is its own inverse).
  std::string idmydate(std::string_view mmddyydate) const;

  // Pads each field of one character with a "0" in front: "5/7/9" gives
  // "05/07/09". Field 1 runs up to the first token, field 2 up to the next,
  // field 3 is everything after it (a time part included). Fails with invalid
  // argument for fewer than two tokens or an empty token. Neither argument is
  // changed. AdjustDate is the same.
  std::string iAdjustDate(const std::string& strDate, const std::string& token) const;
  std::string AdjustDate(const std::string& strDate, const std::string& token) const;

  // True when the text, trimmed of blanks, is 8 characters with no blank in
  // them, and the lenient readings of positions 1-2 (day), 4-5 (month) and 7-8
  // (year) make a day of the calendar. Positions 3 and 6 are not looked at.
  // The leap-year test takes year 0-10 as 2000-2010 and any other as 1900 +
  // year. Never fails.
  bool IsValidDate(std::string_view DDMMYY) const;

  // As IsValidDate, with the strict readings (a field that is not a number
  // fails with a type mismatch) and without the blank check; the blank box
  // text "  /  /  " itself is valid when nullcheck is 1. nullcheck is not
  // changed.
  bool checkdate(std::string_view dtstr, const std::int16_t& nullcheck) const;

  // True when the day field (positions 1-2) is blank or missing, or when both
  // the month (4-5) and the year (7-8) field are. Never fails.
  bool checkblank(std::string_view dtstr) const;

  // Compares two dd/mm/yy texts by their day: 1 when the first is the later
  // date, -1 when it is the earlier, 0 on the same day (times play no part).
  // Fails as imdydate and the month-first date reading do.
  std::int16_t CompareDate(std::string_view dmydate1, std::string_view dmydate2) const;

  // ---- Date arithmetic and parts ----

  // The dd/mm/yy text of the date days later (earlier when negative). A time
  // part of the input is dropped.
  std::string AddDays(std::string_view dmysdate, std::int32_t days) const;

  // Days between two dd/mm/yy texts. With y2kLimit 0: from dmydate1 to
  // dmydate2, years through the window. Otherwise: from dmydate2 to
  // dmydate1, and each text must have its two-digit year at positions 7-8
  // (strict reading): a year above y2kLimit is in the 1900s, any other in the
  // 2000s.
  std::int32_t DaysDiff(std::string_view dmydate1, std::string_view dmydate2,
                        std::int32_t y2kLimit) const;

  // The dd/mm/yy text of the Sunday on or before the date. A time part of the
  // input is dropped.
  std::string GetWeekStartDate(std::string_view dmydate) const;

  // The first, second or third field of a date text (padded first, as
  // iAdjustDate does), strictly read into 0-255; overflow outside it.
  std::uint8_t GetDayPart(std::string_view dmydate) const;
  std::uint8_t GetMonthPart(std::string_view dmydate) const;
  std::uint8_t GetYearPart(std::string_view dmydate) const;

  // The first 8 characters of the text (all of a shorter one). Not changed.
  std::string GetDatePart(const std::string& sDate) const;

  // Days in month mm of two-digit year yy; 0 for a month outside 1-12.
  std::int32_t MonthEndDate(std::int16_t mm, std::int16_t yy) const;

  // Whether the two-digit year yy, read through the window, is a leap year.
  // yy 100-255 is taken as that full year; outside 0-255 overflow.
  bool IsLeapYear(std::int16_t yy) const;

  // "d/m/Y" and "m/d/Y" with each one-digit number padded: MakeDMYDate(5, 7, 9)
  // is "05/07/09". A three-digit number keeps its digits.
  std::string MakeDMYDate(std::uint8_t d, std::uint8_t m, std::uint8_t Y) const;
  std::string MakeMDYDate(std::uint8_t d, std::uint8_t m, std::uint8_t Y) const;

  // As CompareDate, to the minute: a text without a time stands for midnight.
  std::int16_t CompareFullDate(std::string_view dmydate1, std::string_view dmydate2) const;

  // Rewrites the caller's dd/mm/yy text into its mm/dd/yy form (imdydate) and
  // returns the last day of its month, "28" to "31". The month is the strict
  // reading of the first two characters of the rewritten text, the year that
  // of its last two; a month outside 1-12 gives "31". The text stays rewritten
  // when a reading then fails.
  std::string MonthLastDay(std::string& mmddyy) const;

  // ---- Time texts ----

  // Whether "hh:nn" is a time of day 00:00 to 23:59. Empty text or one with a
  // blank: false. The hour is the strict reading of positions 1-2, the minute
  // of the two characters after the first ":" (positions 1-2 again without
  // one), so "1230" is valid and "9:30" fails with a type mismatch. Not
  // changed.
  bool IsTimeValid(const std::string& stime) const;

  // Repairs a partly typed time, filling what is missing from the clock. A
  // text longer than 5 characters is first cut to 5, in the caller's variable
  // too; a valid 5-character time comes back as it is. Otherwise: an hour that
  // reads 0 gives the clock's "hh:nn"; a missing minute, or one digit reading
  // 0, takes the clock's minute; one digit is padded ("12:5" is "12:05"); a
  // minute above 59 becomes 59 and an hour above 23 becomes 23. Empty text
  // gives empty text. Fails where IsTimeValid fails on the (cut) text.
  std::string SetTime(std::string& hhmm) const;

  // Minutes from dtTime1 to dtTime2, counted as minute boundaries passed
  // (positive when dtTime2 is later). Each text is a month-first date with an
  // optional time, read as it stands, or a time alone, which stands for that
  // time on 1 January 1970. Fails with a type mismatch on any other text and
  // with overflow past the 32-bit range.
  std::int32_t TimeDiff(std::string_view dtTime1, std::string_view dtTime2) const;

  // Positions 10-14: the time of a date-and-time text; fewer characters when
  // the text is shorter, empty when it has fewer than 10. Not changed.
  std::string GetTimePart(const std::string& sDate) const;

 private:
  TwoDigitYearWindow window_;
  const Clock* clock_;
};

}  // namespace tally
