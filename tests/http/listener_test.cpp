#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "http/support/process_output.hpp"
#include "http/support/server_process.hpp"
#include "support/loopback.hpp"

namespace norvexa::http_test {
namespace {

// A listening IPv4 loopback socket on an ephemeral port, closed by the destructor.
struct PortHolder {
  PortHolder() {
    sockaddr_in address = test::loopback_address();
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot hold a port");
    }
    port = ntohs(address.sin_port);
  }
  ~PortHolder() { ::close(fd); }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unsigned short port = 0;
};

TEST(ControlListener, PortTakenByAnotherProgramEndsTheProcessWithTheBindMessage) {
  const PortHolder taken;
  const auto port = std::to_string(taken.port);
  const auto output = run_process({"sh", "-c", "exec " + test_server_path() + " --port " + port + " 2>&1"});
  EXPECT_NE(output.exit_code, 0);
  EXPECT_EQ(output.text, "error binding to 127.0.0.1:" + port +
                             ": error creating server listener: Address already in use (os error " +
                             std::to_string(EADDRINUSE) + ")\n");
}

TEST(ControlListener, ListensOnIpv4LoopbackOnly) {
  const ServerProcess server;
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(server.port());
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(connected, -1);
  EXPECT_EQ(error, ECONNREFUSED);
}

}  // namespace
}  // namespace norvexa::http_test
