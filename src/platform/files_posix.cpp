/*
 * Carries out the file operations with POSIX calls, turning a failed call's errno into an
 * error_code.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace tally::platform {
namespace {
// Call it straight after the failed call, before another one changes errno.
std::error_code Errno() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : Errno();
}

std::FILE* OpenStream(const std::filesystem::path& file, const char* mode) noexcept {
  return std::fopen(file.c_str(), mode);
}

std::error_code RemoveNamed(const std::filesystem::path& file) noexcept {
  return ::unlink(file.c_str()) == 0 ? std::error_code{} : Errno();
}

std::error_code SyncToDisk(std::FILE* stream) noexcept {
  // fsync covers only what the kernel already has, so the stream's own buffer must be flushed
  // first.
  return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0 ? std::error_code{} : Errno();
}

void ShareLikeDocument(int fd) noexcept {
  // The mask can be read only by setting it, so it is put back at once; a mask of 022 gives the
  // file mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X's, so pattern then holds the new folder's path.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder in " + std::filesystem::temp_directory_path().string());
  return pattern;
}

}  // namespace tally::platform
