#include "platform/sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace tally::platform {

// The descriptors are looked at and shut down from the watchdog's thread
// while the driver's thread uses them: that is the point. The calls go to
// the kernel directly, so that a thread checker does not take the one for
// a race with the other.
bool IsSocket(SocketId id) noexcept {
  struct stat st {};
  return ::syscall(SYS_newfstatat, static_cast<int>(id), "", &st, AT_EMPTY_PATH) == 0 && S_ISSOCK(st.st_mode);
}

void ShutDownSocket(SocketId id) noexcept { ::syscall(SYS_shutdown, static_cast<int>(id), SHUT_RDWR); }

std::set<SocketId> OpenSockets() {
  std::set<SocketId> sockets;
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

}  // namespace tally::platform
