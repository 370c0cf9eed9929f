#pragma once

// File names: UTF-8 inside the program, whatever the system. On POSIX a
// name is its bytes; on Windows the API takes UTF-16, and the conversion is
// made here, at that edge, and nowhere else.

#include <filesystem>
#include <string>
#include <string_view>

namespace tally::platform {

// The path of a file name given in UTF-8 (a command-line argument, a
// setting, a name built from the program's texts).
std::filesystem::path PathFromUtf8(std::string_view name);

// The path's name in UTF-8, as messages show it.
std::string Utf8Name(const std::filesystem::path& path);

#if defined(_WIN32)
// UTF-8 to UTF-16 and back, for the calls of the Windows API. Ill-formed
// UTF-8 becomes U+FFFD, as does a lone surrogate.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
#endif

}  // namespace tally::platform
