#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

// The one reading of the program's texts as characters, and their writing
// in UTF-8 and UTF-16. Every text the program takes in is read by these
// rules, whatever its way in:
//  - UTF-8 is read strictly: an overlong form, a surrogate, a value beyond
//    U+10FFFF, a cut-off sequence or a stray continuation byte is not
//    UTF-8. Each byte of it is read as Windows-1252 (the code page the
//    source databases of this kind of program were mostly kept in), its
//    0x80-0x9F range as that code page has it and the rest as Latin-1.
//  - UTF-16 is read with its surrogate pairs; a lone surrogate is U+FFFD.

// The length of the well-formed UTF-8 sequence at text[i] and its code
// point; 0 when the bytes there are not well-formed UTF-8 (cp is then
// undefined). i < text.size().
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

// The character of a byte in Windows-1252 (0x81, 0x8D, 0x8F, 0x90 and 0x9D,
// which it leaves unassigned, as the C1 controls of the same values).
char32_t Windows1252(unsigned char byte);

// The character at text[i] by the rule above; advances i past it, and
// clears well_formed when the byte there is not UTF-8. i < text.size().
inline char32_t NextCharacter(std::string_view text, std::size_t& i, bool& well_formed) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  char32_t cp;
  if (const std::size_t len = DecodeUtf8(text, i, cp); len > 0) {
    i += len;
    return cp;
  }
  ++i;
  well_formed = false;
  return Windows1252(b);
}
inline char32_t NextCharacter(std::string_view text, std::size_t& i) {
  bool ignored = true;
  return NextCharacter(text, i, ignored);
}

// Whether XML 1.0 can hold the character, as text or as a character
// reference: tab, line feed, carriage return, and U+0020 to U+10FFFF but for
// the surrogates and U+FFFE and U+FFFF. The other control characters cannot
// stand in an XML file in any form.
constexpr bool IsXmlCharacter(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp < 0xD800) return true;
  if (cp < 0xE000) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// Appends the UTF-8 form of a code point to out.
void AppendUtf8(std::string& out, char32_t cp);

// Bytes as hexadecimal digits, two capitals a byte, with between them what
// is given ("42 61 80" with " ").
std::string HexBytes(std::string_view bytes, std::string_view between = "");

// The character at unit(i) of count UTF-16 code units (a surrogate pair
// taken whole); advances i past it. unit(k) gives the k-th code unit.
template <typename Unit>
char32_t NextUtf16(const Unit& unit, std::size_t count, std::size_t& i) {
  const char32_t first = unit(i++);
  if (first < 0xD800 || first > 0xDFFF) return first;
  if (first <= 0xDBFF && i < count) {
    const char32_t low = unit(i);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((first - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return 0xFFFD;
}

// Writes the UTF-16 form of text, read by the rule above, at out, which has
// room for text.size() code units (no character takes more units than it
// has bytes); returns the number of units written. well_formed is false
// when some of its bytes were not UTF-8.
template <typename Unit>
std::size_t Utf8ToUtf16(std::string_view text, Unit* out, bool& well_formed) {
  std::size_t n = 0, i = 0;
  well_formed = true;
  while (i < text.size()) {
    if (const auto b = static_cast<unsigned char>(text[i]); b < 0x80) {
      out[n++] = static_cast<Unit>(b);
      ++i;
    } else if (char32_t cp = NextCharacter(text, i, well_formed); cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<Unit>(0xD800 + (cp >> 10));
      out[n++] = static_cast<Unit>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<Unit>(cp);
    }
  }
  return n;
}

// Appends the UTF-16 form of a code point to out, a string of 16-bit code
// units.
template <typename Units>
void AppendUtf16(Units& out, char32_t cp) {
  using Unit = typename Units::value_type;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<Unit>(0xD800 + (cp >> 10));
    out += static_cast<Unit>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<Unit>(cp);
  }
}

}  // namespace tally
