/*
 * Carries out the file operations with wide Windows calls, so that names pass as UTF-16. Failures
 * come back as system error codes, or as an exception from MakeScratchFolder.
 */
#include "platform/files.h"

#include <io.h>
#include <windows.h>

#include <random>
#include <stdexcept>

#include "platform/paths.h"

namespace tally::platform {
namespace {
std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }
}  // namespace

std::error_code PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? std::error_code{}
             : LastError();
}

std::FILE* OpenStream(const std::filesystem::path& file, const char* mode) noexcept {
  wchar_t wide_mode[8] = {};
  // Each mode letter is widened by itself, and at most seven are copied, so the zeroed array stays
  // terminated.
  for (std::size_t i = 0; i + 1 < std::size(wide_mode) && mode[i] != '\0'; ++i) wide_mode[i] = mode[i];
  return ::_wfopen(file.c_str(), wide_mode);
}

std::error_code RemoveNamed(const std::filesystem::path& file) noexcept {
  return ::DeleteFileW(file.c_str()) ? std::error_code{} : LastError();
}

std::error_code SyncToDisk(std::FILE* stream) noexcept {
  // The C library reports through errno and Windows through GetLastError, so the two steps use
  // different error categories.
  if (std::fflush(stream) != 0) return {errno, std::generic_category()};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return ::FlushFileBuffers(handle) ? std::error_code{} : LastError();
}

void ShareLikeDocument(int) noexcept {}

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name is the prefix and a number from 0 to 999999. CreateDirectoryW fails on a name
    // already there, so a returned folder is new; a taken name leads to another try, while another
    // error ends the loop.
    std::filesystem::path folder = temp / PathFromUtf8(prefix + std::to_string(pick() % 1000000));
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a folder in " + Utf8Name(temp));
}

}  // namespace tally::platform
