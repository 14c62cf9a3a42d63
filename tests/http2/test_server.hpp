#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace norvexa::test {

// The control API test server, started as a child process on an ephemeral loopback port
// and killed when this object goes.
class TestServer {
 public:
  explicit TestServer(const std::vector<std::string>& extra_environment = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  unsigned short port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// Runs a command line through the shell and gives its standard output.
std::string run_command(const std::string& command);

// The environment variable's value, or a failure naming it.
std::string required_environment(const char* name);

}  // namespace norvexa::test
