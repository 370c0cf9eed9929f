#include "source_db/watchdog.h"

#include <algorithm>
#include <iterator>

namespace tally::db {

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

std::set<platform::SocketId> Watchdog::OpenSockets() { return platform::OpenSockets(); }

void Watchdog::Connecting(std::set<platform::SocketId> before) {
  std::lock_guard lock(mutex_);
  connecting_ = true;
  connecting_since_ = Now();
  before_ = std::move(before);
}

void Watchdog::Settle() {
  std::set<platform::SocketId> now = OpenSockets();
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
// of the outer one. The calls on a connection are made one at a time (the
// driver manager serializes them): a call's start and end are plain stores.
Watchdog::Call::Call(Watchdog* w) : w_(w != nullptr && w->thread_.joinable() ? w : nullptr) {
  if (w_ == nullptr) return;
  const std::uint64_t idle = w_->calls_.load(std::memory_order_relaxed);
  if ((idle & 1) != 0) {
    w_ = nullptr;
    return;
  }
  begun_ = idle + 3;
  w_->calls_.store(begun_, std::memory_order_release);
}

Watchdog::Call::~Call() {
  if (w_ != nullptr) w_->calls_.store(begun_ - 1, std::memory_order_release);
}

// Looks a few times a second whether the call in progress has outlived the
// bound, timed from the look that first found it: a call costs its driver
// no clock read, and the bound is met at most two looks late. The
// connecting, told beforehand, is timed from its start: at most a look late.
void Watchdog::Watch() {
  const auto tick = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(250), limit_ / 8);
  const std::int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
  std::uint64_t seen = 0;  // the call found in progress at the look before
  std::int64_t seen_since = 0;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    stop_changed_.wait_for(lock, tick, [this] { return stop_; });
    if (stop_ || fired()) continue;
    const std::uint64_t now_calls = calls_.load(std::memory_order_acquire);
    if ((now_calls & 1) == 0) {
      seen = 0;
    } else if (now_calls != seen) {
      // Begun since the look before: timed from this look, it has waited
      // at least as long as it is timed.
      seen = now_calls;
      seen_since = connecting_ ? connecting_since_ : Now();
    } else if (Now() - seen_since > limit) {
      Fire();
    }
  }
}

// Under mutex_. A socket that is no longer one (closed since) is left alone.
void Watchdog::Fire() {
  std::set<platform::SocketId> sockets = sockets_;
  if (connecting_) {
    sockets.clear();
    const std::set<platform::SocketId> now = OpenSockets();
    std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(),
                        std::inserter(sockets, sockets.end()));
  }
  fired_.store(true, std::memory_order_release);
  for (const platform::SocketId socket : sockets)
    if (platform::IsSocket(socket)) platform::ShutDownSocket(socket);
}

}  // namespace tally::db
