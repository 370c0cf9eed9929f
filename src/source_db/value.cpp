/*
 * Converts a column value from its stored kind to what a caller asks for: a number, a whole
 * number, a date or a text. A stored text is parsed anew at each request, and the value itself
 * stays unchanged. The two parsers give nothing, instead of throwing, for a text that does not
 * fit.
 */
#include "source_db/value.h"

#include <cmath>
#include <cstdio>

#include "text/number_read.h"
#include "text/number_text.h"

namespace tally::db {

NullValue::NullValue(const std::string& column)
    : std::runtime_error("column " + column + " is Null") {}

std::optional<double> Value::Number() const {
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  if (const auto* s = std::get_if<std::string>(&v_)) {
    if (auto v = ParseNumberText(*s)) return v->Number();
  }
  return std::nullopt;
}

std::optional<std::int64_t> Value::Integer() const {
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (const auto* d = std::get_if<double>(&v_)) {
    // NaN fails the first test and infinity the second. The bound lies just under 2^53, past which
    // a double no longer holds each whole number exactly; 3.0 gives 3 and 2.5 gives nothing.
    if (std::nearbyint(*d) == *d && std::fabs(*d) < 9.0e15) return static_cast<std::int64_t>(*d);
    return std::nullopt;
  }
  if (const auto* s = std::get_if<std::string>(&v_)) {
    if (auto v = ParseNumberText(*s)) return v->Integer();
  }
  return std::nullopt;
}

std::optional<Timestamp> Value::Date() const {
  if (const auto* d = std::get_if<Timestamp>(&v_)) return *d;
  if (const auto* s = std::get_if<std::string>(&v_)) return ParseDateTimeText(*s);
  return std::nullopt;
}

std::string Value::Joined() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
          return PlainNumberText(v);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          char buf[32];
          // The time is written even at midnight, as in 2024-03-05 00:00:00.
          std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day,
                        v.hour, v.minute, v.second);
          return buf;
        } else {
          return v;
        }
      },
      v_);
}

void Value::AppendJoined(std::string& out) const {
  // A text is appended straight from the value, without the copy that Joined would make.
  if (const auto* s = std::get_if<std::string>(&v_)) {
    out += *s;
  } else if (!IsNull()) {
    out += Joined();
  }
}

std::optional<Value> ParseNumberText(std::string_view text) {
  const auto number = ReadNumberText(text);
  if (!number) return std::nullopt;
  return std::visit([](auto v) { return Value(v); }, *number);
}

std::optional<Timestamp> ParseDateTimeText(std::string_view t) {
  // Reads exactly len digits at pos; a sign, a blank or a text that ends too soon fails.
  const auto num = [&t](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > t.size()) return false;
    out = 0;
    for (std::size_t k = pos; k < pos + len; ++k) {
      if (!IsDigit(t[k])) return false;
      out = out * 10 + (t[k] - '0');
    }
    return true;
  };
  Timestamp d;
  // The size is tested before t[4] and t[7] are read, so a short text is refused without reading
  // past its end.
  if (!num(0, 4, d.year) || t.size() < 10 || t[4] != '-' || !num(5, 2, d.month) || t[7] != '-' ||
      !num(8, 2, d.day))
    return std::nullopt;
  if (t.size() > 10) {
    if ((t[10] != ' ' && t[10] != 'T') || !num(11, 2, d.hour) || t.size() < 16 || t[13] != ':' ||
        !num(14, 2, d.minute))
      return std::nullopt;
    // With 16 characters the seconds stay 0; 17 or 18 fail, as two digits must follow the colon.
    if (t.size() > 16 && (t[16] != ':' || !num(17, 2, d.second))) return std::nullopt;
    // What follows the point is not read, so 12:30:10.999 gives second 10.
    if (t.size() > 19 && t[19] != '.') return std::nullopt;
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
      d.second > 60)
    return std::nullopt;
  return d;
}

}  // namespace tally::db
