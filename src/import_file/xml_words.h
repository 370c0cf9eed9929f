#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// The small rules of the import file's text that the reader and the one-pass
// message reading share.
namespace tally::import_file {

// XML's white space.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A tag or field name against one of Tally's, whatever the case of its
// letters.
inline bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

}  // namespace tally::import_file
