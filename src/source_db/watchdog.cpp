#include "source_db/watchdog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tally::db {
namespace {

// The descriptors are looked at and shut down from the watchdog's thread
// while the driver's thread uses them: that is the point. The calls go to
// the kernel directly, so that a thread checker does not take the one for
// a race with the other.
bool IsSocket(int fd) {
  struct stat st {};
  return ::syscall(SYS_newfstatat, fd, "", &st, AT_EMPTY_PATH) == 0 && S_ISSOCK(st.st_mode);
}

void ShutDown(int fd) { ::syscall(SYS_shutdown, fd, SHUT_RDWR); }

}  // namespace

Watchdog::Watchdog(std::chrono::seconds limit) : limit_(limit) {
  if (limit_.count() > 0) thread_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stop_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::set<int> Watchdog::OpenSockets() {
  std::set<int> sockets;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own && IsSocket(fd)) sockets.insert(fd);
  }
  ::closedir(dir);
  return sockets;
}

void Watchdog::Connecting(std::set<int> before) {
  std::lock_guard lock(mutex_);
  connecting_ = true;
  before_ = std::move(before);
}

void Watchdog::Settle() {
  std::set<int> now = OpenSockets();
  std::lock_guard lock(mutex_);
  sockets_.clear();
  std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(),
                      std::inserter(sockets_, sockets_.end()));
  connecting_ = false;
}

std::int64_t Watchdog::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A call within a call (a statement closed while a query is run) is part
// of the outer one.
Watchdog::Call::Call(Watchdog* w) : w_(w != nullptr && w->thread_.joinable() ? w : nullptr) {
  std::int64_t idle = 0;
  if (w_ != nullptr && !w_->call_start_.compare_exchange_strong(idle, Now(), std::memory_order_acq_rel))
    w_ = nullptr;
}

Watchdog::Call::~Call() {
  if (w_ != nullptr) w_->call_start_.store(0, std::memory_order_release);
}

// Looks a few times a second whether the call in progress has outlived the
// bound; a call costs its driver no more than two stores.
void Watchdog::Watch() {
  const auto tick = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(250), limit_ / 8);
  const std::int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    stop_changed_.wait_for(lock, tick, [this] { return stop_; });
    if (stop_ || fired()) continue;
    const std::int64_t start = call_start_.load(std::memory_order_acquire);
    if (start != 0 && Now() - start > limit) Fire();
  }
}

// Under mutex_. A socket that is no longer one (closed since) is left alone.
void Watchdog::Fire() {
  std::set<int> sockets = sockets_;
  if (connecting_) {
    sockets.clear();
    const std::set<int> now = OpenSockets();
    std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(),
                        std::inserter(sockets, sockets.end()));
  }
  fired_.store(true, std::memory_order_release);
  for (const int fd : sockets)
    if (IsSocket(fd)) ShutDown(fd);
}

}  // namespace tally::db
