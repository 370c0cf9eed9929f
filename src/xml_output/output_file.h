#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/temporary_files.h"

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

// Reads an output file while it is written (the check of the file, as the
// run goes): told the file's name when the file is made, then handed every
// byte the file is given, in order, once it has gone to the file. It reads
// only what it is handed: whether the file is completed and put in place is
// for the one who made the file to say. End tells it, as the file is being
// completed, that no more bytes will come: it may end its reading while the
// file goes to the disk.
class OutputReader {
 public:
  virtual ~OutputReader() = default;
  virtual void Open(const std::filesystem::path& file) = 0;
  virtual void Read(std::string_view bytes) = 0;
  virtual void End() {}
};

// What writes an output file's bytes to its stream. Without one the stream's
// own writing does; a writer put in place (SetOutputWriter) writes the bytes
// of every output file made while it is in place, so that a disk that fills
// up part way can be stood in for in this process.
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // Writes all of the bytes to the stream: 0, or the errno of the failure.
  virtual int Write(std::FILE* stream, std::string_view bytes) = 0;
};

// Puts a writer in place for the output files made from now on (nullptr:
// the streams' own writing again), and returns the one it replaces.
OutputWriter* SetOutputWriter(OutputWriter* writer) noexcept;

// Closes a C stream; the owner of an output file's stream.
struct CloseFile {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FileStream = std::unique_ptr<std::FILE, CloseFile>;

// The kernel's asynchronous I/O context through which what a file holds is
// put on the disk while the lines go on, one request at a time. Where the
// kernel has no asynchronous I/O, Start does nothing and the file goes to
// the disk at its commit alone.
class DiskSync {
 public:
  DiskSync() = default;
  ~DiskSync() { End(); }
  DiskSync(const DiskSync&) = delete;
  DiskSync& operator=(const DiskSync&) = delete;

  // Asks for what the file descriptor holds to be put on the disk, without
  // waiting for it. No request may be under way (Wait first).
  void Start(int fd) noexcept;
  // The errno of the request under way once it is done; 0 when it
  // succeeded or when there is none.
  int Wait() noexcept;
  // Waits for a request under way and frees the context.
  void End() noexcept;

 private:
  std::uint64_t context_ = 0;  // the kernel's aio_context_t, 0 while none
  bool in_flight_ = false;
};

// An output file written safely: the lines go to a temporary file in the same
// folder, and Commit() puts it in place of the named file only when all of
// it has been written and flushed to disk. A file that is never committed
// (the run failed, or threw) is removed, and the previous file of that name
// is left as it was; so is one that a signal ends the program on (see
// RemoveTemporaryFilesOnSignals), and one that a program killed outright
// left behind goes when the next file of its name is made. Every failure
// throws OutputError naming the file. A reader, when there is one, is handed
// the bytes as they go to the file.
class OutputFile final : public LineSink {
 public:
  OutputFile(const std::filesystem::path& folder, const std::string& name, OutputReader* reader = nullptr);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void WriteLine(std::string_view line) override;
  void Commit();

  const std::filesystem::path& path() const { return path_; }
  bool committed() const { return committed_; }

 private:
  [[noreturn]] void Fail(int error);
  [[noreturn]] void Fail(const std::error_code& error);
  void Put(std::string_view bytes);
  void Flush();
  void StartSync();
  void Discard() noexcept;

  std::filesystem::path path_;
  OutputReader* reader_;
  OutputWriter* writer_;  // nullptr: the stream's own writing
  HeldTemporaryFile temp_;
  FileStream file_;
  std::unique_ptr<char[]> buffer_;  // lines not yet handed to the file
  std::size_t buffered_ = 0;        // bytes of them
  bool committed_ = false;
  // What the file holds is put on the disk a few MiB at a time while the
  // lines go on, so that Commit() waits only for the last of it.
  DiskSync sync_;
  std::size_t unsynced_ = 0;  // bytes handed to the file since a sync began
};

}  // namespace tally
