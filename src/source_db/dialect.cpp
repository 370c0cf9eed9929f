#include "source_db/dialect.h"

#include <cstdio>
#include <optional>

#include "text/month_first.h"

namespace tally::db {
namespace {

// The escape for the literal body between the two "#", or nothing.
std::optional<std::string> Escape(std::string_view body, const TwoDigitYearWindow& window) {
  const auto d = ReadMonthFirstDate(body);
  if (!d) return std::nullopt;
  const int year = d->short_year ? window.Expand(d->year) : d->year;
  char buf[80];  // room for any int, so that the compiler sees nothing cut off
  std::snprintf(buf, sizeof buf, "{ts '%04d-%02d-%02d %02d:%02d:%02d'}", year, d->month, d->day,
                d->time.hour, d->time.minute, d->time.second);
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
