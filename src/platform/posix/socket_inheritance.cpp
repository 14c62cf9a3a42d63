#include "platform/socket_inheritance.hpp"

#include <fcntl.h>

#include <cerrno>

namespace norvexa::platform {

int disable_socket_inheritance(std::intptr_t socket) noexcept {
  const int fd = static_cast<int>(socket);
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags == -1 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1) return errno;
  return 0;
}

bool listener_needs_address_reuse() noexcept { return true; }

}  // namespace norvexa::platform
