/*
 * Checks the readers that turn raw bytes, UTF-16 units, digits and month-first dates into values,
 * mostly by running tables of inputs against expected results. The character and digit readers
 * share a convention: the caller passes an index by reference, and the reader moves it past what
 * it took, so repeated calls walk through a text. UTF-8 and UTF-16 are also written out and read
 * again, which ties each writer to its reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/month_first.h"
#include "text/number_read.h"
#include "text/utf.h"

namespace tally {
namespace {

// The characters of a text as the program reads it.
std::u32string Characters(std::string_view text) {
  std::u32string out;
  // The loop has no step of its own: it ends because NextCharacter moves i past the bytes it read.
  for (std::size_t i = 0; i < text.size();) out += NextCharacter(text, i);
  return out;
}

TEST(Utf8, ReadStrictlyAndOtherwiseAsWindows1252) {
  // A sequence that is not strict UTF-8 falls back byte by byte, not as a whole. F4 90 80 80 would
  // encode U+110000, past the last code point, so it gives four characters: F4, 90, and 80 twice,
  // which Windows-1252 reads as the euro sign.
  const struct {
    const char* what;
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"ASCII", "Ab 1", U"Ab 1"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},
      {"overlong two bytes", "\xC0\x80", U"\u00C0\u20AC"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\u00E0\u20AC\u00AF"},
      {"an encoded surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},
      {"cut off at the end", "a\xE2\x82", U"a\u00E2\u201A"},
      {"a stray continuation byte", "\x80z", U"\u20ACz"},
      {"Windows-1252 quotes", "\x93hi\x94", U"\u201Chi\u201D"},
      {"a byte Windows-1252 leaves unassigned", "\x81", U"\u0081"},
      {"Latin-1 above 0x9F", "\xE9t\xE9", U"\u00E9t\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(Characters(c.bytes), c.characters) << c.what;
}

TEST(Utf8, WrittenBackAsItWasRead) {
  // Values on both sides of each change in UTF-8 length: U+007F takes one byte and U+0080 two,
  // U+07FF two and U+0800 three, U+FFFF three and U+10000 four.
  for (const char32_t cp : {U'\0', U'A', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF',
                            U'\U00010000', U'\U0010FFFF'}) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    // The cast is for the failure message: C++20 streams refuse a char32_t.
    EXPECT_EQ(Characters(utf8), std::u32string(1, cp)) << static_cast<unsigned long>(cp);
  }
}

TEST(Utf16, SurrogatePairsTakenWholeAndLoneSurrogatesReplaced) {
  // A lone surrogate uses up one unit only. In D83D D83D DE00 the first unit becomes U+FFFD, and
  // the second still pairs with DE00 to give U+1F600.
  const struct {
    const char* what;
    std::u16string units;
    std::u32string characters;
  } cases[] = {
      {"plain", u"a\u00E9\u20AC", U"a\u00E9\u20AC"},
      {"a pair", u"\xD83D\xDE00!", U"\U0001F600!"},
      {"a high surrogate alone", u"\xD83Dx", U"\uFFFDx"},
      {"a high surrogate at the end", u"x\xD83D", U"x\uFFFD"},
      {"a low surrogate alone", u"\xDE00x", U"\uFFFDx"},
      {"two high surrogates", u"\xD83D\xD83D\xDE00", U"\uFFFD\U0001F600"},
  };
  for (const auto& c : cases) {
    std::u32string read;
    const auto unit = [&](std::size_t k) { return c.units[k]; };
    for (std::size_t i = 0; i < c.units.size();) read += NextUtf16(unit, c.units.size(), i);
    EXPECT_EQ(read, c.characters) << c.what;
    std::u16string written;
    for (const char32_t cp : read) AppendUtf16(written, cp);
    std::u32string again;
    const auto unit2 = [&](std::size_t k) { return written[k]; };
    for (std::size_t i = 0; i < written.size();) again += NextUtf16(unit2, written.size(), i);
    // Compared with the characters, not the original units: a replaced surrogate is written as
    // U+FFFD and cannot come back.
    EXPECT_EQ(again, c.characters) << c.what;
  }
}

TEST(NumberText, ReadAsAWholeNumberOrADouble) {
  using Number = std::variant<std::int64_t, double>;
  // The variant's equality also compares which type it holds, so "5." must give a double and "42"
  // an integer. One past the largest int64 turns to double, while 1e999, too large for a double,
  // gives no number.
  const struct {
    const char* text;
    std::optional<Number> number;
  } cases[] = {
      {"42", Number{std::int64_t{42}}},
      {"+7", Number{std::int64_t{7}}},
      {"-0", Number{std::int64_t{0}}},
      {"9223372036854775807", Number{std::int64_t{9223372036854775807}}},
      {"9223372036854775808", Number{9223372036854775808.0}},
      {"12.50", Number{12.5}},
      {".5", Number{0.5}},
      {"5.", Number{5.0}},
      {"1e3", Number{1000.0}},
      {"-2.5E-1", Number{-0.25}},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,000", std::nullopt},
      {"0x10", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadNumberText(c.text), c.number) << '"' << c.text << '"';
}

TEST(Digits, OneToMaxDigits) {
  // Starts past the 'x'. Four digits at most take 1234 and leave i at 5, the next call takes the
  // remaining 5, and at the end of the text the call gives nothing and leaves i alone.
  std::size_t i = 1;
  EXPECT_EQ(ReadDigits("x12345", i, 4), 1234);
  EXPECT_EQ(i, 5u);
  EXPECT_EQ(ReadDigits("x12345", i, 4), 5);
  EXPECT_EQ(i, 6u);
  EXPECT_EQ(ReadDigits("x12345", i, 4), std::nullopt);
  EXPECT_EQ(i, 6u);
}

TEST(MonthFirstDate, Cases) {
  // Rows that must be refused leave the other fields at their defaults, which are not compared. A
  // year of one or two digits is kept as written, 26 and not 2026, with short_year set.
  const struct {
    const char* text;
    bool read;
    int month = 0, day = 0, year = 0;
    bool short_year = false;
    int hour = 0, minute = 0, second = 0;
  } cases[] = {
      {"4/1/2026", true, 4, 1, 2026},
      {"04/01/26", true, 4, 1, 26, true},
      {"12/31/9", true, 12, 31, 9, true},
      {"02/30/2024", true, 2, 30, 2024},  // whether February has it is not the reader's to say
      {"1/2/2024 9:05", true, 1, 2, 2024, false, 9, 5},
      {"1/2/2024   23:59:59", true, 1, 2, 2024, false, 23, 59, 59},
      {"13/1/2024", false},
      {"0/1/2024", false},
      {"1/32/2024", false},
      {"1/0/2024", false},
      {"1/2/20245", false},
      {"1/2", false},
      {"1-2-2024", false},
      {" 1/2/2024", false},
      {"1/2/2024 ", false},
      {"1/2/2024 24:00", false},
      {"1/2/2024 10:60", false},
      {"1/2/2024 10:00:60", false},
      {"1/2/2024 10", false},
      {"1/2/2024 10:00 PM", false},
  };
  for (const auto& c : cases) {
    const auto d = ReadMonthFirstDate(c.text);
    // ASSERT rather than EXPECT, since the lines below dereference d and must not run when a date
    // expected to be read was refused.
    ASSERT_EQ(d.has_value(), c.read) << c.text;
    if (!d) continue;
    EXPECT_EQ(d->month, c.month) << c.text;
    EXPECT_EQ(d->day, c.day) << c.text;
    EXPECT_EQ(d->year, c.year) << c.text;
    EXPECT_EQ(d->short_year, c.short_year) << c.text;
    EXPECT_EQ(d->time.hour, c.hour) << c.text;
    EXPECT_EQ(d->time.minute, c.minute) << c.text;
    EXPECT_EQ(d->time.second, c.second) << c.text;
  }
}

}  // namespace
}  // namespace tally
