#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tally::platform {

// The table of the temporary files being written, which the handler of an
// ending signal (or of the console's event) reads: a fixed array of paths,
// each claimed and let go through its atomic state, so that the handler
// takes no lock and allocates nothing. A slot that the handler has taken
// stays its own: the program is ending.
template <class Char, std::size_t PathRoom, std::size_t Slots = 16>
class HeldPaths {
 public:
  // The path's slot, or -1 when the table is full or the path too long (the
  // file is then not removed on a signal).
  int Claim(std::basic_string_view<Char> path) noexcept {
    if (path.size() >= PathRoom) return -1;
    for (std::size_t i = 0; i < Slots; ++i) {
      int free = kFree;
      if (!slots_[i].state.compare_exchange_strong(free, kFilling)) continue;
      std::memcpy(slots_[i].path, path.data(), path.size() * sizeof(Char));
      slots_[i].path[path.size()] = Char{};
      slots_[i].state.store(kHeld);
      return static_cast<int>(i);
    }
    return -1;
  }

  void LetGo(int slot) noexcept {
    if (slot < 0) return;
    int held = kHeld;
    slots_[slot].state.compare_exchange_strong(held, kFree);
  }

  // Hands each path held to remove (a function the handler may call), once.
  template <class Remove>
  void RemoveAll(Remove remove) noexcept {
    for (Slot& s : slots_) {
      int held = kHeld;
      if (s.state.compare_exchange_strong(held, kRemoving)) remove(s.path);
    }
  }

 private:
  enum State : int { kFree, kFilling, kHeld, kRemoving };
  struct Slot {
    std::atomic<int> state{kFree};
    Char path[PathRoom]{};
  };
  static_assert(std::atomic<int>::is_always_lock_free);
  Slot slots_[Slots];
};

}  // namespace tally::platform
