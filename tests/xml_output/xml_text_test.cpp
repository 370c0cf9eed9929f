#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xml_output/envelope.h"
#include "text/number_text.h"
#include "text/xml_text.h"

namespace tally {
namespace {

TEST(EscapeXmlText, Cases) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"A & B \"C\"", "A &amp; B &quot;C&quot;"},
      {"plain text", "plain text"},
      {"", ""},
      {"&quot;", "&amp;quot;"},
      {"&amp;", "&amp;amp;"},
      {"5 < 6 > 4", "5 &lt; 6 &gt; 4"},
      {"O'Neil", "O'Neil"},
      {"Gomes D\xC3\xA9" "cor", "Gomes D&#233;cor"},
      {"\xE2\x82\xB9 100", "&#8377; 100"},               // the rupee sign
      {"\xF0\x9F\x98\x80", "&#128512;"},                 // outside the 16-bit range
      {"caf\xE9", "caf&#233;"},                          // not UTF-8: read as Windows-1252
      {"\x80", "&#8364;"},                               // the euro sign of Windows-1252
      {"a\tb\r\nc", "a&#9;b&#13;&#10;c"},
      {std::string("a\x01\x1F" "b", 4), "ab"},           // controls XML cannot hold
      {std::string("a\0b", 3), "ab"},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "abc"},      // U+FFFE and U+FFFF: not XML characters
      {"\xEF\xBF\xBD", "&#65533;"},                   // U+FFFD is one
      {"\xF4\x8F\xBF\xBF", "&#1114111;"},              // and so is U+10FFFF
      {"a\x7F" "b", "a\x7F" "b"},                       // DEL is one
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.in), c.out) << c.in;
}

// Appending says whether the whole text was written, so that the runs can
// name a text that the file has without some of its characters.
TEST(EscapeXmlText, AppendingSaysWhetherACharacterWasLeftOut) {
  std::string out = "x";
  EXPECT_TRUE(AppendEscapedXmlText(out, "a\tb & \xE2\x82\xB9 \x7F caf\xE9"));
  EXPECT_FALSE(AppendEscapedXmlText(out, "a\x01"));
  EXPECT_FALSE(AppendEscapedXmlText(out, "\xEF\xBF\xBF"));
  EXPECT_EQ(out, "xa&#9;b &amp; &#8377; \x7F caf&#233;a");
}

TEST(PlainNumberText, Cases) {
  const struct {
    double in;
    std::string out;
  } cases[] = {
      {0, "0"},          {-0.0, "0"},           {590, "590"},
      {-590, "-590"},    {12.5, "12.5"},        {0.25, "0.25"},
      {-0.001, "-0.001"}, {1234567.89, "1234567.89"}, {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"}, {0.1 + 0.2, "0.3"}, {123456789012345678.0, "123456789012346000"},
      {3240.5, "3240.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainNumberText(c.in), c.out) << c.in;
  EXPECT_EQ(PlainNumberText(std::int64_t{-42}), "-42");
  EXPECT_EQ(PlainNumberText(std::int64_t{9007199254740993}), "9007199254740993");
}

TEST(QuantityText, ThreeDecimalsHalvesAwayFromZero) {
  const struct {
    double in;
    std::string out;
  } cases[] = {
      {1.23456, "1.235"}, {0.5, "0.500"}, {3, "3.000"},   {1.0005, "1.001"},
      {-1.0005, "-1.001"}, {2.0004, "2.000"}, {0, "0.000"}, {-0.0001, "0.000"},
      {999.9995, "1000.000"}, {12345678, "12345678.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuantityText(c.in), c.out) << c.in;
}

// The texts laid out from the value's digits agree with the digits written
// out by printf, over amounts, quantities and arbitrary doubles.
TEST(NumberTexts, AgreeWithPrintfDigits) {
  const auto plain = [](double v) {  // 15 significant digits, laid out plainly
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits(1, buf[0]);
    digits += std::string(buf + 2, 14);
    const int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = v < 0 ? "-" : "";
    if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (static_cast<std::size_t>(point) >= digits.size())
      return out + digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    return out + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  };
  const auto quantity = [](double v) {  // nine decimals, then halves away from zero
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.9f", std::fabs(v));
    std::string s = buf;
    const auto point = s.find('.');
    long double kept = std::strtold((s.substr(0, point) + s.substr(point + 1, 3)).c_str(), nullptr);
    if (s[point + 4] >= '5') kept += 1;
    std::snprintf(buf, sizeof buf, "%.3Lf", kept / 1000);
    std::string out = buf;
    if (v < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
    return out;
  };
  std::mt19937_64 rng(7);
  std::vector<double> values = {0.1, 0.7, 1e-22, 1.5e-23, 999999999999999.0, 99999999999999.9,
                                4194303.999999999, 4194304.0005, 0.0005, 2.675};
  for (int i = 0; i < 20000; ++i) {
    const auto cents = static_cast<double>(rng() % 100000000) / 100;
    const auto thousandths = static_cast<double>(rng() % 10000000) / 1000;
    const double bits = std::bit_cast<double>(rng());
    for (double v : {cents, -cents, thousandths, cents * 1.18, bits})
      if (std::isfinite(v) && std::fabs(v) < 1e300) values.push_back(v);
  }
  for (double v : values) {
    if (v != 0 && !(std::fabs(v) < 1e15 && std::nearbyint(v) == v)) {
      EXPECT_EQ(PlainNumberText(v), plain(v)) << v;
    }
    if (std::fabs(v) < 1e9) {
      EXPECT_EQ(QuantityText(v), quantity(v)) << v;
    }
  }
}

}  // namespace
}  // namespace tally
