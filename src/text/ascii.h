#pragma once

// The letters A to Z and a to z taken as the same, and nothing else: names
// of tables, columns, options and file kinds, which are ASCII, compared the
// same whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace tally {

constexpr char AsciiLower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = AsciiLower(ch);
  return out;
}

constexpr char AsciiUpper(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = AsciiUpper(ch);
  return out;
}

// Whether two texts are the same but for the case of their ASCII letters.
inline bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace tally
