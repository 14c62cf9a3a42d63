#include "platform/socket_inheritance.hpp"

#include <fcntl.h>

#include <cerrno>

namespace norvexa::platform {

int disable_socket_inheritance(std::intptr_t socket) noexcept {
  // Close-on-exec is the only descriptor flag there is: set it without reading the others.
  if (::fcntl(static_cast<int>(socket), F_SETFD, FD_CLOEXEC) == -1) return errno;
  return 0;
}

bool listener_needs_address_reuse() noexcept { return true; }

}  // namespace norvexa::platform
