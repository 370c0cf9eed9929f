#pragma once

#include <cstdint>
#include <string>

namespace tally {

// The plain number text: a leading "-" for a negative value, the integer
// digits and, only where there is a fraction, "." and the fraction digits
// without trailing zeros. No exponent, no separators, no leading zeros, at
// most 15 significant digits.
std::string PlainNumberText(double value);
std::string PlainNumberText(std::int64_t value);

// A count for people to read, its digits in groups of three: "1,234,567".
std::string CountText(std::uint64_t count);

// The quantity text "0.000": three decimals, halves away from zero.
std::string QuantityText(double value);

}  // namespace tally
