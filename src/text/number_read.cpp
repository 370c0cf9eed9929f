#include "text/number_read.h"

#include <charconv>

namespace tally {

std::optional<int> ReadDigits(std::string_view s, std::size_t& i, std::size_t max) {
  const std::size_t start = i;
  int v = 0;
  while (i < s.size() && i - start < max && IsDigit(s[i])) v = v * 10 + (s[i++] - '0');
  if (i == start) return std::nullopt;
  return v;
}

std::optional<std::variant<std::int64_t, double>> ReadNumberText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::size_t int_start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  bool digits = i > int_start;
  bool whole = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t frac_start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits = digits || i > frac_start;
    whole = false;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exp_start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exp_start) return std::nullopt;
    whole = false;
  }
  if (i != text.size()) return std::nullopt;
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  if (whole) {
    std::int64_t v;
    if (auto [p, ec] = std::from_chars(first, last, v); ec == std::errc() && p == last) return v;
  }
  double d;
  if (auto [p, ec] = std::from_chars(first, last, d); ec == std::errc() && p == last) return d;
  return std::nullopt;
}

}  // namespace tally
