#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

namespace tally {
namespace {

// The powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A value that is the double nearest to a decimal of at most 15 significant
// digits and at most 22 decimals, as that decimal: digits / 10^decimals,
// with the fewest decimals. The texts of a database's amounts are such
// decimals. A digits below 10^15 (< 2^53) and a power of ten up to 10^22
// are exact doubles, so their quotient is the decimal correctly rounded;
// when it gives the value back, the decimal is the one 15-digit decimal
// that rounds to the value, which is the 15 digits correctly rounded.
// False for any other value (a negative one among them).
struct Decimal {
  std::uint64_t digits = 0;
  int decimals = 0;
};
bool ShortDecimal(double value, Decimal& out) {
  if (!(value > 0)) return false;
  for (int k = 0; k < static_cast<int>(std::size(kPow10)); ++k) {
    const double scaled = std::nearbyint(value * kPow10[k]);
    if (scaled >= 1e15) return false;
    if (scaled / kPow10[k] == value) {
      out = {static_cast<std::uint64_t>(scaled), k};
      return true;
    }
  }
  return false;
}

// digits / 10^decimals written out: "12.5", "0.05".
void AppendDecimal(std::string& out, const Decimal& v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v.digits).ptr;
  const std::string_view d(buf, static_cast<std::size_t>(end - buf));
  const auto places = static_cast<std::size_t>(v.decimals);
  if (d.size() > places) {
    out.append(d.substr(0, d.size() - places));
    if (places > 0) {
      out += '.';
      out.append(d.substr(d.size() - places));
    }
  } else {
    out += "0.";
    out.append(places - d.size(), '0');
    out.append(d);
  }
}

}  // namespace

std::string PlainNumberText(std::int64_t value) { return std::to_string(value); }

std::string CountText(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string PlainNumberText(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
  if (value == 0) return "0";
  // A whole number of at most 15 digits is its integer digits.
  if (std::fabs(value) < 1e15 && std::nearbyint(value) == value)
    return std::to_string(static_cast<std::int64_t>(value));
  // The common case: a short decimal, written from its digits.
  if (Decimal d; ShortDecimal(std::fabs(value), d)) {
    while (d.decimals > 0 && d.digits % 10 == 0) d.digits /= 10, --d.decimals;
    std::string out = value < 0 ? "-" : "";
    AppendDecimal(out, d);
    return out;
  }
  // 15 significant digits, correctly rounded, then laid out plainly. For a
  // value of full precision (not subnormal) the shortest digits that give
  // it back are those digits when there are at most 15 of them, since the
  // value is then within half a unit of their last place; and they are
  // much quicker to find.
  char buf[40];
  char* end = buf;
  if (std::fabs(value) >= std::numeric_limits<double>::min()) {
    end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    std::size_t digits = 0;
    for (const char* p = buf; p < end && *p != 'e'; ++p) digits += *p >= '0' && *p <= '9';
    if (digits > 15) end = buf;
  }
  if (end == buf)
    end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const auto e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string QuantityText(double value) {
  // Rounded on the decimal digits of the value, so that 1.0005, stored as
  // 1.000499999..., rounds up as the person who typed it expects.
  // Those digits are the value's nine decimals: those of a short decimal of
  // at most nine decimals below 2^22, where the double is within 2^-32 of
  // the decimal; otherwise written out correctly rounded.
  std::string s;
  if (Decimal d; std::fabs(value) < 4194304 && ShortDecimal(std::fabs(value), d) && d.decimals <= 9) {
    AppendDecimal(s, d);
    if (d.decimals == 0) s += '.';
    s.append(static_cast<std::size_t>(9 - d.decimals), '0');
  } else {
    char buf[400];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 9).ptr;
    s.assign(buf, end);
  }
  const auto point = s.find('.');
  std::string kept = s.substr(0, point) + s.substr(point + 1, 3);  // digits times 1000
  if (s[point + 4] >= '5') {
    std::size_t i = kept.size();
    while (i > 0) {
      --i;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
      if (i == 0) kept.insert(kept.begin(), '1');
    }
  }
  std::string out = kept.substr(0, kept.size() - 3) + "." + kept.substr(kept.size() - 3);
  if (value < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace tally
