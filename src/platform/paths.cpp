/*
 * Converts file names between the program's UTF-8 and the system's own form. On Windows both path
 * functions go through Wide and Utf8; on POSIX the bytes pass unchanged.
 */
#include "platform/paths.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tally::platform {

#if defined(_WIN32)

std::wstring Wide(std::string_view utf8) {
  // The Windows call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures and the second fills. The length is given, so no terminator is
  // needed or counted: the two bytes of é give n = 1.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(Wide(name)); }

std::string Utf8Name(const std::filesystem::path& path) { return Utf8(path.native()); }

#else

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(name); }

std::string Utf8Name(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace tally::platform
