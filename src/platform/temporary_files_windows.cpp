#include "platform/temporary_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <random>
#include <utility>

#include "platform/held_paths.h"
#include "platform/paths.h"

namespace tally {
namespace {

// The files being written, for the console's control handler, which runs on
// a thread of its own that Windows starts for the event: the longest path the
// wide API takes each.
constinit platform::HeldPaths<wchar_t, 32768> held_paths;

// The events that end the program. The file is open without FILE_SHARE_DELETE
// refused, so that DeleteFileW takes it even while it is being written: it
// goes when the program's handles close, which its end does.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      held_paths.RemoveAll([](const wchar_t* path) { ::DeleteFileW(path); });
      // Ended by the keyboard with the status Windows gives it (Wine's own
      // handler would end it with 0, as if it had done its work). Ended at
      // once, as a signal ends a POSIX program: the other threads may hold
      // locks that an orderly exit would wait for.
      if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      break;
    default:
      break;
  }
  return FALSE;  // then the next handler: Windows' own ends the program
}

bool IsTemplateLetter(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

void RemoveTemporaryFilesOnSignals() { ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE); }

// The handle is shared for reading and deleting (see OnConsoleEvent), and
// not for writing: no other program opens the file alone while it is held.
HeldTemporaryFile HeldTemporaryFile::Make(std::string pattern, int& fd, std::error_code& error) {
  HeldTemporaryFile held;
  fd = -1;
  const std::size_t letters = pattern.rfind("XXXXXX");
  if (letters == std::string::npos || letters + 6 != pattern.size()) {
    error.assign(ERROR_INVALID_NAME, std::system_category());
    return held;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = 0; i < 6; ++i) pattern[letters + i] = kLetters[pick() % (sizeof kLetters - 1)];
    const std::wstring wide = platform::PathFromUtf8(pattern).native();
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      error.assign(static_cast<int>(::GetLastError()), std::system_category());
      return held;
    }
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
      error.assign(errno, std::generic_category());
      ::CloseHandle(file);
      ::DeleteFileW(wide.c_str());
      return held;
    }
    error.clear();
    held.path_ = pattern;
    held.slot_ = held_paths.Claim(wide);
    return held;
  }
  error.assign(ERROR_FILE_EXISTS, std::system_category());
  return held;
}

HeldTemporaryFile::HeldTemporaryFile(HeldTemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), slot_(std::exchange(other.slot_, -1)), lock_fd_(-1) {
  other.path_.clear();
}

HeldTemporaryFile& HeldTemporaryFile::operator=(HeldTemporaryFile&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    other.path_.clear();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void HeldTemporaryFile::Release() noexcept {
  held_paths.LetGo(std::exchange(slot_, -1));
  path_.clear();
}

// A file that a running program writes is open in it; one that can be
// opened with no sharing at all is held by none, and goes when the handle
// that asked for its deletion on close is closed.
void RemoveLeftTemporaryFiles(const std::filesystem::path& folder, const std::string& name) noexcept {
  try {
    const std::wstring prefix = platform::PathFromUtf8("." + name + ".").native();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::wstring file = it->path().filename().native();
      if (file.size() != prefix.size() + 6 || !file.starts_with(prefix)) continue;
      bool templated = true;
      for (std::size_t i = prefix.size(); i < file.size(); ++i) templated = templated && IsTemplateLetter(file[i]);
      if (!templated) continue;
      const HANDLE left = ::CreateFileW(it->path().c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (left != INVALID_HANDLE_VALUE) ::CloseHandle(left);
    }
  } catch (...) {
    // Left as they are: they harm nothing but the room they take.
  }
}

}  // namespace tally
