#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tally {

// An ASCII decimal digit.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to max digits at s[i] and advances i past them; nothing, with i
// unchanged, when no digit is there.
std::optional<int> ReadDigits(std::string_view s, std::size_t& i, std::size_t max);

// A number written as text: an optional sign, digits, an optional fraction,
// an optional exponent; nothing else, no blanks. A whole number that fits
// 64 bits is read as one, any other as the double nearest to it; a text
// that is not such a number, or a double out of range, gives nothing.
std::optional<std::variant<std::int64_t, double>> ReadNumberText(std::string_view text);

}  // namespace tally
