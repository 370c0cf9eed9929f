/*
 * Runs TranslateDateLiterals over SQL text and compares the whole result: month-first dates
 * between "#" signs must come out as ODBC {ts '...'} escapes, with the text around them unchanged.
 * A table of cases uses the default century window, and a second test passes windows of its own.
 */
#include <gtest/gtest.h>

#include "source_db/dialect.h"

namespace tally::db {
namespace {

TEST(TranslateDateLiterals, Cases) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"billdt>=#05/12/20# and billdt<=#05/31/20#",
       "billdt>={ts '2020-05-12 00:00:00'} and billdt<={ts '2020-05-31 00:00:00'}"},
      {"x=#12/31/49#", "x={ts '2049-12-31 00:00:00'}"},
      {"x=#01/01/50#", "x={ts '1950-01-01 00:00:00'}"},
      {"x=#1/5/20#", "x={ts '2020-01-05 00:00:00'}"},
      {"x=#05/12/2020#", "x={ts '2020-05-12 00:00:00'}"},
      {"x=#05/12/20 10:30#", "x={ts '2020-05-12 10:30:00'}"},
      {"x=#05/12/20 10:30:15#", "x={ts '2020-05-12 10:30:15'}"},
      // Read as the date class reads a month-first date: blanks before the time.
      {"x=#05/12/20  10:30#", "x={ts '2020-05-12 10:30:00'}"},
      // Inside quotes, and a "#" that opens no date, stay as they are.
      {"x='#05/12/20#'", "x='#05/12/20#'"},
      {"x='it''s #05/12/20#' and y=#05/12/20#", "x='it''s #05/12/20#' and y={ts '2020-05-12 00:00:00'}"},
      {"\"col#1\"=#05/12/20#", "\"col#1\"={ts '2020-05-12 00:00:00'}"},
      {"a # b # c", "a # b # c"},
      {"x=#13/01/20#", "x=#13/01/20#"},
      {"x=#05/12/20", "x=#05/12/20"},
      {"select 1", "select 1"},
  };
  // The {} stands for the default window; the table's years 49 and 50 fall on either side of its
  // edge, as 2049 and 1950.
  for (const auto& c : cases) EXPECT_EQ(TranslateDateLiterals(c.in, {}), c.out) << c.in;
}

TEST(TranslateDateLiterals, TheWindowDecidesTheCentury) {
  // A window from 1930 ends with 2029, so 30 is its first year and 29 its last.
  EXPECT_EQ(TranslateDateLiterals("#01/01/30#", TwoDigitYearWindow(1930)), "{ts '1930-01-01 00:00:00'}");
  EXPECT_EQ(TranslateDateLiterals("#01/01/29#", TwoDigitYearWindow(1930)), "{ts '2029-01-01 00:00:00'}");
}

}  // namespace
}  // namespace tally::db
