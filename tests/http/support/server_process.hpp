#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace norvexa::http_test {

// The control API test server as a child process on an ephemeral loopback port, killed
// when this object goes. Its standard error goes to a file that stderr_text() reads.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& options = {},
                         const std::vector<std::string>& extra_environment = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string url(const std::string& target) const;
  std::string stderr_text() const;
  bool running() const;

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  std::string stderr_path_;
};

// The test server's executable.
std::string test_server_path();

// The digest the test server approves by default: that of the sample program.
std::string sample_program_path();
std::string sample_program_digest();

}  // namespace norvexa::http_test
