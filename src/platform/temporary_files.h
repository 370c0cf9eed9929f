#pragma once

// The temporary files of the output files being written: removed when a
// signal ends the program (on Windows: Ctrl-C, Ctrl-Break, a closed console,
// a logoff or a shutdown), and those that a program killed outright left
// behind removed by the next one that writes the same file.

#include <filesystem>
#include <string>
#include <system_error>

namespace tally {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being
// written, then end the program as the signal would have (its exit status
// says so). A signal that the program ignores (nohup) stays ignored, and one
// that has a handler of its own keeps it. On Windows a console control
// handler (SetConsoleCtrlHandler) does the same for the console's events,
// and then lets Windows end the program as it would have. For the
// program's main, before any file is written.
void RemoveTemporaryFilesOnSignals();

// A temporary file being written, known to the signal handler while it
// exists, and locked so that no other program takes it for one left behind
// (on Windows: open, and so not to be opened alone by another program).
// Its owner removes it or puts it in place, and then lets it go.
class HeldTemporaryFile {
 public:
  HeldTemporaryFile() = default;
  // Makes the file from a mkstemp pattern ("dir/.Master.xml.XXXXXX", in
  // UTF-8), its descriptor in fd, open for writing; -1 when it cannot, the
  // system's error in error.
  static HeldTemporaryFile Make(std::string pattern, int& fd, std::error_code& error);
  ~HeldTemporaryFile() { Release(); }
  HeldTemporaryFile(HeldTemporaryFile&& other) noexcept;
  HeldTemporaryFile& operator=(HeldTemporaryFile&& other) noexcept;
  HeldTemporaryFile(const HeldTemporaryFile&) = delete;
  HeldTemporaryFile& operator=(const HeldTemporaryFile&) = delete;

  const std::string& path() const { return path_; }  // UTF-8
  // After the file was removed or renamed: no longer the handler's to remove,
  // and no longer locked.
  void Release() noexcept;

 private:
  std::string path_;
  int slot_ = -1;     // in the handler's table; -1 when the path did not fit
  int lock_fd_ = -1;  // holds the lock until the file is gone or in place
};

// Removes the temporary files of this name in this folder (".NAME.XXXXXX")
// that no running program holds: those of a run that was killed. Never
// throws; what cannot be removed stays.
void RemoveLeftTemporaryFiles(const std::filesystem::path& folder, const std::string& name) noexcept;

}  // namespace tally
