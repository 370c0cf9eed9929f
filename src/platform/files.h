#pragma once

// The file operations whose calls differ between POSIX and Windows. Each
// returns the system's error (empty when it succeeded), whose message()
// is the system's words for it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace tally::platform {

// Puts the file `from` in place of `to` in one step, replacing a file of
// that name: a reader sees the old file or the new one, never neither
// (rename; on Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH). Both in the same folder.
std::error_code PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Opens the file as std::fopen does, its name taken whole whatever the
// characters in it (_wfopen on Windows); null with errno set when it
// cannot.
std::FILE* OpenStream(const std::filesystem::path& file, const char* mode) noexcept;

// Removes the named file.
std::error_code RemoveNamed(const std::filesystem::path& file) noexcept;

// Puts what the stream holds on the disk: flushed, then fsync (on Windows
// FlushFileBuffers).
std::error_code SyncToDisk(std::FILE* stream) noexcept;

// A file made private to its owner (mkstemp) is made readable as the
// user's umask allows, as an ordinary document is. Nothing on Windows,
// where a new file takes its folder's permissions.
void ShareLikeDocument(int fd) noexcept;

// Makes a new folder of the program's own in the system's temporary
// folder, its name led by prefix; throws std::runtime_error when it
// cannot.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

}  // namespace tally::platform
