#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally::check {

// An AMOUNT text of an import file in paise: an optional sign, digits, and
// an optional fraction, blanks around it allowed. More than two decimals
// are rounded to the paisa, halves away from zero, as Tally keeps amounts.
// An empty text is zero. Anything else is not an amount.
std::optional<std::int64_t> AmountInPaise(std::string_view text);

// Paise as rupees with two decimals: 123456 gives "1234.56", -5 "-0.05".
std::string RupeesText(std::int64_t paise);

}  // namespace tally::check

namespace tally::check {

// Paise as rupees for people to read, the digits grouped as in India:
// 1234567890 gives "1,23,45,678.90", -5 "-0.05".
std::string GroupedRupeesText(std::int64_t paise);

}  // namespace tally::check
