#include "source_db/dialect.h"

#include <cstdio>
#include <optional>

namespace tally::db {
namespace {

// Reads 1 to max digits at s[i]; advances i.
std::optional<int> Digits(std::string_view s, std::size_t& i, std::size_t max) {
  const std::size_t start = i;
  int v = 0;
  while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  if (i == start) return std::nullopt;
  return v;
}

// The escape for the literal body between the two "#", or nothing.
std::optional<std::string> Escape(std::string_view body, const TwoDigitYearWindow& window) {
  std::size_t i = 0;
  const auto month = Digits(body, i, 2);
  if (!month || i >= body.size() || body[i++] != '/') return std::nullopt;
  const auto day = Digits(body, i, 2);
  if (!day || i >= body.size() || body[i++] != '/') return std::nullopt;
  const std::size_t year_start = i;
  auto year = Digits(body, i, 4);
  if (!year) return std::nullopt;
  if (i - year_start <= 2) year = window.Expand(*year);
  int hour = 0, minute = 0, second = 0;
  if (i < body.size()) {
    if (body[i++] != ' ') return std::nullopt;
    const auto h = Digits(body, i, 2);
    if (!h || i >= body.size() || body[i++] != ':') return std::nullopt;
    const auto m = Digits(body, i, 2);
    if (!m) return std::nullopt;
    hour = *h, minute = *m;
    if (i < body.size()) {
      if (body[i++] != ':') return std::nullopt;
      const auto sec = Digits(body, i, 2);
      if (!sec) return std::nullopt;
      second = *sec;
    }
    if (i != body.size()) return std::nullopt;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  char buf[80];  // room for any int, so that the compiler sees nothing cut off
  std::snprintf(buf, sizeof buf, "{ts '%04d-%02d-%02d %02d:%02d:%02d'}", *year, *month, *day, hour,
                minute, second);
  return std::string(buf);
}

}  // namespace

std::string TranslateDateLiterals(std::string_view sql, const TwoDigitYearWindow& window) {
  std::string out;
  out.reserve(sql.size() + 16);
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name, with a doubled quote standing for itself.
      std::size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.append(sql.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '#') {
      const auto close = sql.find('#', i + 1);
      if (close != std::string_view::npos) {
        if (auto escaped = Escape(sql.substr(i + 1, close - i - 1), window)) {
          out += *escaped;
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace tally::db
