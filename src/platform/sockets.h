#pragma once

// The sockets open in this process, found and shut down from another
// thread than the one using them (the database watchdog's).

#include <cstdint>
#include <set>

namespace tally::platform {

// A socket: a file descriptor on POSIX, a SOCKET on Windows.
using SocketId = std::intptr_t;

// The sockets open in this process now.
std::set<SocketId> OpenSockets();

// Whether the id is (still) an open socket.
bool IsSocket(SocketId id) noexcept;

// Shuts the socket down both ways, so that a call blocked on it returns as
// with a lost connection; the socket stays open for its owner to close.
void ShutDownSocket(SocketId id) noexcept;

}  // namespace tally::platform
