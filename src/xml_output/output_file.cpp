#include "xml_output/output_file.h"

#if defined(__linux__)
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/paths.h"

namespace tally {
namespace {
constexpr std::size_t kBufferSize = 1 << 18;
constexpr std::size_t kSyncEvery = 8 << 20;
std::atomic<OutputWriter*> output_writer{nullptr};
}  // namespace

OutputWriter* SetOutputWriter(OutputWriter* writer) noexcept { return output_writer.exchange(writer); }

OutputError::OutputError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("Cannot write " + file.string() + ": " + reason),
      file_(file),
      reason_(reason) {}

OutputFile::OutputFile(const std::filesystem::path& folder, const std::string& name, OutputReader* reader)
    : path_(folder / name), reader_(reader), writer_(output_writer.load()) {
  RemoveLeftTemporaryFiles(folder, name);
  int fd = -1;
  std::error_code made;
  temp_ = HeldTemporaryFile::Make((folder / ("." + name + ".XXXXXX")).string(), fd, made);
  if (fd < 0) Fail(made);
  // The temporary file is private to its owner; an import file is an
  // ordinary document, readable as the user's umask allows.
  platform::ShareLikeDocument(fd);
  file_.reset(::fdopen(fd, "wb"));
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    Fail(error);
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  if (reader_ != nullptr) {
    try {
      reader_->Open(path_);
    } catch (...) {
      Discard();  // no destructor runs for a file that is not made
      throw;
    }
  }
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
      Put(line);
      Put("\r\n");
      if (reader_ != nullptr) {
        reader_->Read(line);
        reader_->Read("\r\n");
      }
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

void OutputFile::Put(std::string_view bytes) {
  int error = 0;
  if (writer_ != nullptr)
    error = writer_->Write(file_.get(), bytes);
  else if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    error = errno != 0 ? errno : EIO;
  if (error != 0) Fail(error);
}

// The lines go to the file in large pieces, with one call each.
void OutputFile::Flush() {
  if (buffered_ == 0) return;
  Put(std::string_view(buffer_.get(), buffered_));
  if (reader_ != nullptr) reader_->Read(std::string_view(buffer_.get(), buffered_));
  unsynced_ += buffered_;
  buffered_ = 0;
  if (unsynced_ >= kSyncEvery) StartSync();
}

// Asks the kernel to put what has been handed to the file so far on the
// disk, without waiting for it; a sync still under way is waited for first,
// and its failure is the file's.
void OutputFile::StartSync() {
  if (const int error = sync_.Wait(); error != 0) Fail(error);
  if (std::fflush(file_.get()) != 0) Fail(errno);
  unsynced_ = 0;
  sync_.Start(::fileno(file_.get()));
}

#if defined(__linux__)
void DiskSync::Start(int fd) noexcept {
  if (context_ == 0) {
    aio_context_t context = 0;
    if (::syscall(SYS_io_setup, 1, &context) != 0) return;  // no asynchronous I/O here
    context_ = context;
  }
  iocb request{};
  request.aio_fildes = static_cast<std::uint32_t>(fd);
  request.aio_lio_opcode = IOCB_CMD_FDSYNC;
  iocb* requests[] = {&request};
  in_flight_ = ::syscall(SYS_io_submit, static_cast<aio_context_t>(context_), 1, requests) == 1;
}

int DiskSync::Wait() noexcept {
  if (!in_flight_) return 0;
  in_flight_ = false;
  io_event done{};
  long got = 0;
  do {
    got = ::syscall(SYS_io_getevents, static_cast<aio_context_t>(context_), 1, 1, &done, nullptr);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return errno != 0 ? errno : EIO;
  return done.res < 0 ? static_cast<int>(-done.res) : 0;
}

void DiskSync::End() noexcept {
  Wait();
  if (context_ != 0) ::syscall(SYS_io_destroy, static_cast<aio_context_t>(context_));
  context_ = 0;
}

#else
void DiskSync::Start(int) noexcept {}
int DiskSync::Wait() noexcept { return 0; }
void DiskSync::End() noexcept {}
#endif

void OutputFile::Commit() {
  if (file_ == nullptr) Fail(EBADF);
  Flush();
  if (reader_ != nullptr) reader_->End();
  if (const int error = sync_.Wait(); error != 0) Fail(error);
  sync_.End();
  if (const std::error_code error = platform::SyncToDisk(file_.get())) Fail(error);
  if (std::fclose(file_.release()) != 0) Fail(errno);
  if (const std::error_code error = platform::PutInPlace(platform::PathFromUtf8(temp_.path()), path_)) Fail(error);
  temp_.Release();
  committed_ = true;
}

void OutputFile::Fail(int error) { Fail(std::error_code(error, std::generic_category())); }

void OutputFile::Fail(const std::error_code& error) {
  Discard();
  throw OutputError(path_, error.message());
}

void OutputFile::Discard() noexcept {
  sync_.End();
  file_.reset();
  if (!temp_.path().empty()) {
    platform::RemoveNamed(platform::PathFromUtf8(temp_.path()));
    temp_.Release();
  }
}

}  // namespace tally
