#pragma once

#include <cstdint>

namespace norvexa::platform {

// Keeps a socket, given by its OS handle, from reaching any program the service launches
// (close-on-exec on Linux, not inheritable on Windows). Returns 0 or the system's error code.
int disable_socket_inheritance(std::intptr_t socket) noexcept;

// True where a listener must allow address reuse to bind its port again right after a
// restart (Linux, where connections left in TIME_WAIT would block it); false where that
// option would let another program bind the same port (Windows).
bool listener_needs_address_reuse() noexcept;

}  // namespace norvexa::platform
