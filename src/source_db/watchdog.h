#pragma once

// A bound on how long a database may take to answer one call of its
// driver. A server that stops answering (a frozen machine, a network that
// drops everything) would hold a driver's call for ever: the drivers'
// own timeouts do not cover every step (MariaDB's login timeout does not
// cover the handshake; psqlODBC has no read timeout at all). When a call
// has waited longer than the bound, the watchdog shuts the sockets of the
// connection down, so that the driver's call returns as with a lost
// connection, and says that it did.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "platform/sockets.h"

namespace tally::db {

class Watchdog {
 public:
  // A limit of zero bounds nothing and starts no thread.
  explicit Watchdog(std::chrono::seconds limit);
  // Stops its thread. Never throws.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The sockets open in this process.
  static std::set<platform::SocketId> OpenSockets();

  // The connection's sockets: while it connects, those opened since
  // `before`; once it is open, those it holds (Settle).
  void Connecting(std::set<platform::SocketId> before);
  void Settle();

  // One call of the driver: the bound runs from its start to its end.
  class Call {
   public:
    explicit Call(Watchdog* w);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    Watchdog* w_;
    std::uint64_t begun_ = 0;  // calls_ while this one is in progress
  };

  // Whether the bound was met, and the sockets shut down.
  bool fired() const { return fired_.load(std::memory_order_acquire); }
  std::chrono::seconds limit() const { return limit_; }
  // The driver's native code of a database that stayed locked past the
  // bound (a file engine waits for a lock on its own, up to the bound); 0
  // when there is none.
  void SetBusyCode(long native) { busy_code_ = native; }
  long busy_code() const { return busy_code_; }

 private:
  void Watch();
  void Fire();
  static std::int64_t Now();

  const std::chrono::seconds limit_;
  // Twice the number of calls begun, plus one while a call is in progress:
  // a call reads no clock; the watching thread times the call it finds in
  // progress from when it first finds it.
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<bool> fired_{false};
  std::mutex mutex_;  // the sockets and the order to stop
  std::condition_variable stop_changed_;
  bool stop_ = false;
  bool connecting_ = false;
  std::int64_t connecting_since_ = 0;  // when Connecting was told, the connecting's start
  std::set<platform::SocketId> before_, sockets_;
  long busy_code_ = 0;
  std::thread thread_;
};

}  // namespace tally::db
