#include "source_db/connect_text.h"
#include "text/ascii.h"

namespace tally::db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One piece of a connection text between ";"s, as offsets into it.
struct Piece {
  bool keyed = false;        // it has an "="
  std::string_view key;      // trimmed
  std::size_t value = 0;     // where its value starts (after blanks)
  std::size_t value_end = 0; // and ends: the piece's end, less trailing blanks
  bool braced = false;
  std::size_t brace_end = 0; // after the closing brace (or the end of the text)
  std::size_t end = 0;       // at its ";" or the end of the text
};

// Splits a text into its pieces as a driver would read them: a value that
// starts with "{" runs to its closing brace, "}}" being a "}" of the value,
// and any ";" in it is the value's.
template <class Visit>
void ForEachPiece(std::string_view text, Visit&& visit) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    Piece p;
    const std::size_t start = i;
    std::size_t j = i;
    while (j < n && text[j] != '=' && text[j] != ';') ++j;
    if (j < n && text[j] == '=') {
      p.keyed = true;
      p.key = Trim(text.substr(start, j - start));
      std::size_t v = j + 1;
      while (v < n && IsBlank(text[v])) ++v;
      p.value = v;
      std::size_t k = v;
      if (v < n && text[v] == '{') {
        p.braced = true;
        for (k = v + 1; k < n; ++k) {
          if (text[k] != '}') continue;
          if (k + 1 < n && text[k + 1] == '}') {
            ++k;
            continue;
          }
          break;
        }
        k = k < n ? k + 1 : n;
        p.brace_end = k;
      }
      while (k < n && text[k] != ';') ++k;
      p.end = k;
    } else {
      p.end = j;
      p.value = start;
    }
    p.value_end = p.end;
    while (p.value_end > p.value && IsBlank(text[p.value_end - 1])) --p.value_end;
    visit(p);
    i = p.end + 1;
  }
}

std::string ValueOf(std::string_view text, const Piece& p) {
  if (!p.braced) return std::string(text.substr(p.value, p.value_end - p.value));
  // Between the braces, "}}" as "}".
  const bool closed = p.brace_end > p.value + 1 && text[p.brace_end - 1] == '}';
  const std::size_t close = closed ? p.brace_end - 1 : p.brace_end;
  std::string out;
  for (std::size_t k = p.value + 1; k < close; ++k) {
    out += text[k];
    if (text[k] == '}' && k + 1 < close && text[k + 1] == '}') ++k;
  }
  return out;
}

}  // namespace

bool NamesPassword(std::string_view key) {
  const std::string k = AsciiLower(Trim(key));
  for (const char* word : {"pwd", "passw", "passphrase", "secret", "token"})
    if (k.find(word) != std::string::npos) return true;
  return k == "pass";
}

std::string RedactConnectText(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  // A piece without "=" right after a password may be the rest of it, cut
  // at a ";" that was meant to be the password's own.
  bool after_password = false;
  ForEachPiece(text, [&](const Piece& p) {
    const bool hide = p.keyed ? NamesPassword(p.key) : after_password && p.value_end > p.value;
    if (p.keyed) after_password = hide;
    if (!hide) return;
    out.append(text, copied, p.value - copied);
    out += "***";
    copied = p.value_end;
  });
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::optional<std::string> ConnectValue(std::string_view text, std::string_view key) {
  const std::string wanted = AsciiLower(Trim(key));
  std::optional<std::string> found;
  ForEachPiece(text, [&](const Piece& p) {
    if (!found && p.keyed && AsciiLower(p.key) == wanted) found = ValueOf(text, p);
  });
  return found;
}

std::string WithConnectValue(std::string_view text, std::string_view key, std::string_view value) {
  const std::string wanted = AsciiLower(Trim(key));
  std::optional<Piece> found;
  ForEachPiece(text, [&](const Piece& p) {
    if (!found && p.keyed && AsciiLower(p.key) == wanted) found = p;
  });
  std::string out(text);
  if (found) return out.replace(found->value, found->value_end - found->value, value);
  if (!out.empty() && out.back() != ';') out += ';';
  return out.append(key).append("=").append(value);
}

}  // namespace tally::db
