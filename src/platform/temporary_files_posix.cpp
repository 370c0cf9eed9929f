#include "platform/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/held_paths.h"

namespace tally {
namespace {

// The files being written, for the signal handler: PATH_MAX each.
constinit platform::HeldPaths<char, 4096> held_paths;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnEndingSignal(int signal_number) {
  held_paths.RemoveAll([](const char* path) { ::unlink(path); });
  // Then as the signal would have done: its default action, at once (it is
  // blocked while this runs, and taken when the handler returns).
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signal_number, &plain, nullptr);
  ::raise(signal_number);
}

// The ending signals blocked in this thread while it lives, so that a file
// is made and entered in the table as one step.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : kEndingSignals) sigaddset(&ending, s);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

bool IsTemplateLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  for (int s : kEndingSignals) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
        (now.sa_flags & SA_SIGINFO) != 0)
      continue;  // ignored, or handled by someone else
    struct sigaction handler {};
    handler.sa_handler = &OnEndingSignal;
    sigemptyset(&handler.sa_mask);
    for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    ::sigaction(s, &handler, nullptr);
  }
}

HeldTemporaryFile HeldTemporaryFile::Make(std::string pattern, int& fd, std::error_code& error) {
  HeldTemporaryFile held;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const EndingSignalsBlocked blocked;
  fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return held;
  }
  error.clear();
  held.path_ = buf.data();
  held.slot_ = held_paths.Claim(held.path_);
  // The lock is on the open file, shared with fd: held until both are closed.
  held.lock_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (held.lock_fd_ >= 0) ::flock(held.lock_fd_, LOCK_EX | LOCK_NB);
  return held;
}

HeldTemporaryFile::HeldTemporaryFile(HeldTemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      slot_(std::exchange(other.slot_, -1)),
      lock_fd_(std::exchange(other.lock_fd_, -1)) {
  other.path_.clear();
}

HeldTemporaryFile& HeldTemporaryFile::operator=(HeldTemporaryFile&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    other.path_.clear();
    slot_ = std::exchange(other.slot_, -1);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

void HeldTemporaryFile::Release() noexcept {
  held_paths.LetGo(std::exchange(slot_, -1));
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
  path_.clear();
}

void RemoveLeftTemporaryFiles(const std::filesystem::path& folder, const std::string& name) noexcept {
  try {
    const std::string prefix = "." + name + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() != prefix.size() + 6 || !file.starts_with(prefix)) continue;
      bool templated = true;
      for (std::size_t i = prefix.size(); i < file.size(); ++i) templated = templated && IsTemplateLetter(file[i]);
      if (!templated) continue;
      const std::string path = it->path().string();
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      // A file that a running program writes is locked by it; one that is
      // not was left by a program that ended without removing it.
      struct stat opened {}, named {};
      if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
          ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
          named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        ::unlink(path.c_str());
      ::close(fd);
    }
  } catch (...) {
    // Left as they are: they harm nothing but the room they take.
  }
}

}  // namespace tally
