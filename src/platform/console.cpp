/*
 * Reads the program's arguments as UTF-8, quotes words for commands shown to the user, prepares
 * the output streams and tells a terminal from other streams. Each function has one body for
 * Windows and one for POSIX, chosen at compile time by _WIN32.
 */
#include "platform/console.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/paths.h"
#else
#include <unistd.h>
#endif

namespace tally::platform {
namespace {
constexpr const char* kPlainLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,";
}  // namespace

#if defined(_WIN32)

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  // When the wide line cannot be split, main's own argv serves instead, in the encoding it came
  // in.
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  for (int i = 1; i < n; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::string CommandWord(const std::string& word) {
  // The backslash counts as plain here because it separates folders in Windows paths. An empty
  // word is quoted, so that it still stands as an argument.
  if (!word.empty() && word.find_first_not_of(std::string(kPlainLetters) + "\\") == std::string::npos) return word;
  return "\"" + word + "\"";
}

void SetUpConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

// A console, not only a character device (_isatty says so of NUL and of a
// printer too): one whose mode can be read.
bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) != 0;
}

#else

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::string CommandWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of(kPlainLetters) == std::string::npos) return word;
  std::string out = "'";
  // Nothing can be escaped within single quotes, so a quote closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void SetUpConsole() {}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

#endif

}  // namespace tally::platform
