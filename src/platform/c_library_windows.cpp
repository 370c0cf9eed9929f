// The C library's calls that the libraries built from source for Windows
// need and mingw's C library lacks or gives in the ANSI code page: iconv to
// UTF-8 over Windows' code page tables, and fopen of a UTF-8 name
// (windows_c/).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <iconv.h>
#include <utf8_fopen.h>

#include "platform/paths.h"

namespace {

constexpr UINT kUtf16Le = 1200;

struct Converter {
  UINT code_page;
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The code page a name of iconv's means, or 0 for one it does not know.
UINT CodePage(std::string_view name) {
  if (SameName(name, "UTF-16LE")) return kUtf16Le;
  if (SameName(name, "UTF-8") || SameName(name, "UTF8")) return CP_UTF8;
  if (SameName(name, "ASCII") || SameName(name, "US-ASCII")) return 20127;
  if (SameName(name, "MacRoman")) return 10000;
  if (name.size() > 2 && SameName(name.substr(0, 2), "CP")) {
    UINT number = 0;
    for (char c : name.substr(2)) {
      if (c < '0' || c > '9' || number > 100000) return 0;
      number = number * 10 + static_cast<UINT>(c - '0');
    }
    return IsValidCodePage(number) ? number : 0;
  }
  return 0;
}

// The bytes of the character that starts `in`, in the code page; 0 where
// no character starts with that byte.
std::size_t CharacterBytes(UINT code_page, const unsigned char* in, std::size_t left) {
  if (code_page == kUtf16Le) {
    if (left < 2) return 2;
    const unsigned unit = in[0] | in[1] << 8;
    return unit >= 0xD800 && unit < 0xDC00 ? 4 : 2;
  }
  if (code_page == CP_UTF8) {
    if (in[0] < 0x80) return 1;
    if (in[0] >= 0xC2 && in[0] < 0xE0) return 2;
    if (in[0] >= 0xE0 && in[0] < 0xF0) return 3;
    if (in[0] >= 0xF0 && in[0] < 0xF5) return 4;
    return 0;
  }
  return IsDBCSLeadByteEx(code_page, in[0]) ? 2 : 1;
}

// The character's UTF-16 units (one or two), or 0 where its bytes are none
// of the code page's.
int ToUtf16(UINT code_page, const unsigned char* in, std::size_t bytes, wchar_t (&units)[2]) {
  if (code_page == kUtf16Le) {
    units[0] = static_cast<wchar_t>(in[0] | in[1] << 8);
    if (bytes == 2) return units[0] >= 0xDC00 && units[0] < 0xE000 ? 0 : 1;
    units[1] = static_cast<wchar_t>(in[2] | in[3] << 8);
    return units[1] >= 0xDC00 && units[1] < 0xE000 ? 2 : 0;
  }
  const auto* from = reinterpret_cast<const char*>(in);
  int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, from, static_cast<int>(bytes), units, 2);
  if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS)  // code pages that take no flags
    n = MultiByteToWideChar(code_page, 0, from, static_cast<int>(bytes), units, 2);
  return n;
}

std::size_t AppendUtf8(const wchar_t (&units)[2], int count, char* out) {
  std::uint32_t cp = static_cast<std::uint16_t>(units[0]);
  if (count == 2) cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint16_t>(units[1]) - 0xDC00);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* to_code, const char* from_code) {
  const UINT from = CodePage(from_code);
  if (CodePage(to_code) != CP_UTF8 || from == 0) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return new Converter{from};
}

extern "C" size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
  if (in == nullptr || *in == nullptr) return 0;  // no shift state to reset
  const UINT code_page = static_cast<Converter*>(cd)->code_page;
  while (*in_left > 0) {
    const auto* from = reinterpret_cast<const unsigned char*>(*in);
    const std::size_t bytes = CharacterBytes(code_page, from, *in_left);
    wchar_t units[2];
    if (bytes == 0) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    if (bytes > *in_left) {
      errno = EINVAL;
      return static_cast<size_t>(-1);
    }
    const int count = ToUtf16(code_page, from, bytes, units);
    if (count == 0) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    char utf8[4];
    const std::size_t length = AppendUtf8(units, count, utf8);
    if (length > *out_left) {
      errno = E2BIG;
      return static_cast<size_t>(-1);
    }
    std::memcpy(*out, utf8, length);
    *out += length;
    *out_left -= length;
    *in += bytes;
    *in_left -= bytes;
  }
  return 0;
}

extern "C" int iconv_close(iconv_t cd) {
  delete static_cast<Converter*>(cd);
  return 0;
}

extern "C" FILE* tally_fopen_utf8(const char* name, const char* mode) {
  return _wfopen(tally::platform::Wide(name).c_str(), tally::platform::Wide(mode).c_str());
}
