#include "import_check/gstin.h"

#include "text/ascii.h"
#include "text/number_read.h"

namespace tally::check {
namespace {

constexpr std::string_view kCodePoints = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool IsStateCode(int code) { return (code >= 1 && code <= 38) || code == 97 || code == 99; }

}  // namespace

char GstinCheckCharacter(std::string_view first_fourteen) {
  int sum = 0;
  int factor = 1;
  for (const char c : first_fourteen) {
    const auto value = static_cast<int>(kCodePoints.find(c));
    const int product = value * factor;
    sum += product / 36 + product % 36;
    factor = factor == 1 ? 2 : 1;
  }
  return kCodePoints[static_cast<std::size_t>((36 - sum % 36) % 36)];
}

std::optional<std::string> GstinProblem(std::string_view gstin) {
  if (gstin.empty()) return std::nullopt;
  const std::string g = AsciiUpper(gstin);
  if (g.size() != 15)
    return "is " + std::to_string(g.size()) + " characters long, not 15";
  // The layout, position by position.
  struct Slot {
    std::size_t from, to;
    bool (*fits)(char);
    const char* says;
  };
  static const Slot slots[] = {
      {0, 2, IsDigit, "does not begin with the two digits of a state code"},
      {2, 7, IsLetter, "has no PAN in characters 3 to 12 (five letters first)"},
      {7, 11, IsDigit, "has no PAN in characters 3 to 12 (four digits after the letters)"},
      {11, 12, IsLetter, "has no PAN in characters 3 to 12 (a letter last)"},
      {12, 13, [](char c) { return (IsDigit(c) && c != '0') || IsLetter(c); },
       "has no entity number (1-9 or A-Z) in character 13"},
      {13, 14, [](char c) { return c == 'Z'; }, "has no Z in character 14"},
      {14, 15, [](char c) { return IsDigit(c) || IsLetter(c); },
       "has no letter or digit as its check character"},
  };
  for (const auto& s : slots)
    for (std::size_t i = s.from; i < s.to; ++i)
      if (!s.fits(g[i])) return std::string(s.says);
  const int state = (g[0] - '0') * 10 + (g[1] - '0');
  if (!IsStateCode(state)) return "begins with " + g.substr(0, 2) + ", which is no state code";
  const char expected = GstinCheckCharacter(std::string_view(g).substr(0, 14));
  if (g[14] != expected)
    return std::string("has the check character ") + g[14] + " where " + expected + " is right";
  return std::nullopt;
}

}  // namespace tally::check
