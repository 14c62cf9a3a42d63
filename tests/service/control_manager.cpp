/*
 * Sets up the OS resources the service tests place around the service: a bound Unix datagram
 * socket that receives its notify messages, and a TCP listener that occupies a loopback port. Each
 * constructor does all of its setup and records failure instead of throwing. NotifySocket leaves
 * fd_ at -1, and PortHolder leaves holds_ false.
 */
#include "service/control_manager.hpp"

#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace norvexa::test {

NotifySocket::NotifySocket(const std::filesystem::path& path) : path_(path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A failed bind closes the socket and sets fd_ back to -1, so receive then always answers
  // nullopt.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

NotifySocket::~NotifySocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> NotifySocket::receive(std::chrono::seconds limit) const {
  pollfd ready{fd_, POLLIN, 0};
  // The limit is turned into milliseconds for poll, so 60 s gives 60000. A timeout and a poll
  // error both yield nullopt.
  if (fd_ < 0 || ::poll(&ready, 1, static_cast<int>(limit.count() * 1000)) != 1) return std::nullopt;
  char buffer[4096];
  const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
  if (size < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(size));
}

PortHolder::PortHolder(unsigned short port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Lets the test take the port over a connection of an earlier run in TIME_WAIT; it does
  // not let a second listener in.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback_address(port);
  // holds_ is true only when both bind and listen succeed.
  holds_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace norvexa::test
