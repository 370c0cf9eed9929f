#include "platform/sockets.h"

#include <winsock2.h>

namespace tally::platform {
namespace {

// Windows has no list of a process's sockets to read; a SOCKET is a handle,
// a multiple of 4, and those of a program are the first few thousand of
// them. Each is asked for its type: only a socket has one.
constexpr SocketId kHighestLookedAt = 1 << 14;

}  // namespace

bool IsSocket(SocketId id) noexcept {
  int type = 0;
  int size = sizeof type;
  return ::getsockopt(static_cast<SOCKET>(id), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

void ShutDownSocket(SocketId id) noexcept { ::shutdown(static_cast<SOCKET>(id), SD_BOTH); }

// With no socket library started (no driver has started it) there is no
// socket to find.
std::set<SocketId> OpenSockets() {
  std::set<SocketId> sockets;
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return sockets;
  for (SocketId id = 4; id <= kHighestLookedAt; id += 4)
    if (IsSocket(id)) sockets.insert(id);
  ::WSACleanup();
  return sockets;
}

}  // namespace tally::platform
