/*
 * Asks the system for the user's name, the process id and the local time, and hands freed memory
 * back, with one set of bodies for Windows and one for POSIX.
 */
#include "platform/process.h"

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>

#include "platform/paths.h"
#else
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace tally::platform {

#if defined(_WIN32)

std::string UserName() {
  wchar_t name[257] = {};
  // The size counts wide characters, not bytes, and must match the array.
  DWORD size = 257;
  return ::GetUserNameW(name, &size) ? Utf8(name) : std::string();
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

void ReturnFreedMemory() noexcept { ::_heapmin(); }

std::tm LocalTime(std::time_t moment) noexcept {
  std::tm local{};
  ::localtime_s(&local, &moment);
  return local;
}

#else

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  // A user id without an entry in the user database gives null, and so an empty name.
  return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "";
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::tm LocalTime(std::time_t moment) noexcept {
  std::tm local{};
  ::localtime_r(&moment, &local);
  return local;
}

void ReturnFreedMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

#endif

}  // namespace tally::platform
