#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xml_output/temporary_files.h"

namespace tally {

// A file that could not be created, written or put in place.
class OutputError : public std::runtime_error {
 public:
  OutputError(const std::filesystem::path& file, const std::string& reason);
  const std::filesystem::path& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

// Where the lines of an import file go. WriteLine adds CR LF to every line.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view line) = 0;
};

// An output file written safely: the lines go to a temporary file in the same
// folder, and Commit() puts it in place of the named file only when all of
// it has been written and flushed to disk. A file that is never committed
// (the run failed, or threw) is removed, and the previous file of that name
// is left as it was; so is one that a signal ends the program on (see
// RemoveTemporaryFilesOnSignals), and one that a program killed outright
// left behind goes when the next file of its name is made. Every failure
// throws OutputError naming the file.
class OutputFile final : public LineSink {
 public:
  OutputFile(const std::filesystem::path& folder, const std::string& name);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void WriteLine(std::string_view line) override;
  void Commit();

  const std::filesystem::path& path() const { return path_; }
  bool committed() const { return committed_; }

 private:
  [[noreturn]] void Fail(int error);
  void Flush();
  void StartSync();
  int WaitForSync() noexcept;
  void EndSyncs() noexcept;
  void Discard() noexcept;

  std::filesystem::path path_;
  HeldTemporaryFile temp_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // lines not yet handed to the file
  std::size_t buffered_ = 0;        // bytes of them
  bool committed_ = false;
  // What the file holds is put on the disk a few MiB at a time while the
  // lines go on (an asynchronous request to the kernel), so that Commit()
  // waits only for the last of it. Without the kernel's asynchronous I/O
  // the file is put on the disk at Commit() alone.
  std::uint64_t aio_ = 0;         // the kernel's aio_context_t, 0 while none
  bool sync_in_flight_ = false;
  std::size_t unsynced_ = 0;      // bytes handed to the file since a sync began
};

}  // namespace tally
