/*
 * Turns the text of an amount into a whole number of paise and back, so that sums stay exact; the
 * grouped form is made by putting commas into the plain one.
 */
#include "import_check/amount.h"


namespace tally::check {

std::optional<std::int64_t> AmountInPaise(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t whole = 0;
  std::size_t i = 0, digits = 0;
  constexpr std::int64_t kMaxWhole = 90'000'000'000'000'000 / 100;  // far beyond any amount
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + (text[i] - '0');
    // Tested after each digit, so whole is at most kMaxWhole before it is multiplied, and neither
    // that step nor the later times 100 overflows.
    if (whole > kMaxWhole) return std::nullopt;
  }
  std::int64_t paise = 0;
  bool round_up = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::size_t places = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++places, ++digits) {
      if (places < 2) paise = paise * 10 + (text[i] - '0');
      // The third decimal alone decides: "1.005" gives 101, and "0.999" carries over to 100.
      if (places == 2) round_up = text[i] >= '5';
    }
    if (places == 1) paise *= 10;
  }
  // A lone sign or point has no digits and is refused; ".5" and "5." pass.
  if (i != text.size() || digits == 0) return std::nullopt;
  std::int64_t total = whole * 100 + paise + (round_up ? 1 : 0);
  return negative ? -total : total;
}

std::string RupeesText(std::int64_t paise) {
  const bool negative = paise < 0;
  // One is added before negating, since the lowest int64 has no positive counterpart.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(paise + 1)) + 1 : static_cast<std::uint64_t>(paise);
  std::string fraction = std::to_string(magnitude % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + fraction;
}

}  // namespace tally::check

namespace tally::check {

std::string GroupedRupeesText(std::int64_t paise) {
  std::string plain = RupeesText(paise);
  const bool negative = plain.front() == '-';
  const std::size_t start = negative ? 1 : 0;
  // The last three whole digits, then groups of two before them.
  std::size_t at = plain.find('.');
  if (at - start > 3) {
    at -= 3;
    // "12345678.90" gets its commas at 5, 3 and 1, giving "1,23,45,678.90".
    while (at > start) {
      plain.insert(at, ",");
      at = at - start > 2 ? at - 2 : start;
    }
  }
  return plain;
}

}  // namespace tally::check
