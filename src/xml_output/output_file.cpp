#include "xml_output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tally {
namespace {
constexpr std::size_t kBufferSize = 1 << 18;
constexpr std::size_t kSyncEvery = 8 << 20;
}  // namespace

OutputError::OutputError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("Cannot write " + file.string() + ": " + reason),
      file_(file),
      reason_(reason) {}

OutputFile::OutputFile(const std::filesystem::path& folder, const std::string& name)
    : path_(folder / name) {
  RemoveLeftTemporaryFiles(folder, name);
  int fd = -1;
  temp_ = HeldTemporaryFile::Make((folder / ("." + name + ".XXXXXX")).string(), fd);
  if (fd < 0) Fail(errno);
  // mkstemp makes the file private to its owner; an import file is an
  // ordinary document, readable as the user's umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    Fail(error);
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::WriteLine(std::string_view line) {
  if (file_ == nullptr) Fail(EBADF);
  const std::size_t size = line.size() + 2;
  if (buffered_ + size > kBufferSize) {
    Flush();
    if (size > kBufferSize) {  // a line longer than the buffer goes as it is
      if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
          std::fwrite("\r\n", 1, 2, file_) != 2)
        Fail(errno != 0 ? errno : EIO);
      unsynced_ += size;
      return;
    }
  }
  char* at = buffer_.get() + buffered_;
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\r';
  at[line.size() + 1] = '\n';
  buffered_ += size;
}

// The lines go to the file in large pieces, with one call each.
void OutputFile::Flush() {
  if (buffered_ == 0) return;
  if (std::fwrite(buffer_.get(), 1, buffered_, file_) != buffered_) Fail(errno != 0 ? errno : EIO);
  unsynced_ += buffered_;
  buffered_ = 0;
  if (unsynced_ >= kSyncEvery) StartSync();
}

// Asks the kernel to put what has been handed to the file so far on the
// disk, without waiting for it; a sync still under way is waited for first,
// and its failure is the file's.
#if defined(__linux__)
void OutputFile::StartSync() {
  if (const int error = WaitForSync(); error != 0) Fail(error);
  if (std::fflush(file_) != 0) Fail(errno);
  unsynced_ = 0;
  if (aio_ == 0) {
    aio_context_t context = 0;
    if (::syscall(SYS_io_setup, 1, &context) != 0) return;  // no asynchronous I/O here
    aio_ = context;
  }
  iocb request{};
  request.aio_fildes = static_cast<std::uint32_t>(::fileno(file_));
  request.aio_lio_opcode = IOCB_CMD_FDSYNC;
  iocb* requests[] = {&request};
  sync_in_flight_ = ::syscall(SYS_io_submit, static_cast<aio_context_t>(aio_), 1, requests) == 1;
}

// The errno of the sync under way once it is done; 0 when it succeeded or
// when there is none.
int OutputFile::WaitForSync() noexcept {
  if (!sync_in_flight_) return 0;
  sync_in_flight_ = false;
  io_event done{};
  long got = 0;
  do {
    got = ::syscall(SYS_io_getevents, static_cast<aio_context_t>(aio_), 1, 1, &done, nullptr);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return errno != 0 ? errno : EIO;
  return done.res < 0 ? static_cast<int>(-done.res) : 0;
}

void OutputFile::EndSyncs() noexcept {
  WaitForSync();
  if (aio_ != 0) ::syscall(SYS_io_destroy, static_cast<aio_context_t>(aio_));
  aio_ = 0;
}

#else
// Elsewhere the file goes to the disk at its commit alone.
void OutputFile::StartSync() {
  if (std::fflush(file_) != 0) Fail(errno);
  unsynced_ = 0;
}
int OutputFile::WaitForSync() noexcept { return 0; }
void OutputFile::EndSyncs() noexcept {}
#endif

void OutputFile::Commit() {
  if (file_ == nullptr) Fail(EBADF);
  Flush();
  if (const int error = WaitForSync(); error != 0) Fail(error);
  EndSyncs();
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) Fail(errno);
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) Fail(errno);
  if (std::rename(temp_.path().c_str(), path_.c_str()) != 0) Fail(errno);
  temp_.Release();
  committed_ = true;
}

void OutputFile::Fail(int error) {
  Discard();
  throw OutputError(path_, std::strerror(error));
}

void OutputFile::Discard() noexcept {
  EndSyncs();
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.path().empty()) {
    ::unlink(temp_.path().c_str());
    temp_.Release();
  }
}

}  // namespace tally
