/*
 * Starts the server program compiled in as NORVEXA_TEST_SERVER as a child process, gives it the
 * caller's environment plus any extra entries, and reads its port from the first line it writes to
 * standard output. The constructor blocks until that line arrives, so url() can be used as soon as
 * construction ends. The destructor kills and reaps the child. run_command and
 * required_environment are the shell and environment helpers that the tests share.
 */
#include "test_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace norvexa::test {

TestServer::TestServer(const std::vector<std::string>& extra_environment) {
  // Extra entries are placed ahead of the inherited ones in the child's environment list.
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  // envp points into the strings of environment, so that vector must stay alive until posix_spawn
  // returns.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The only exception is the copy made by dup2
  // onto standard output, because dup2 does not carry the flag over.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string program = NORVEXA_TEST_SERVER;
  char* argv[] = {program.data(), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the test server");
  }
  // fclose closes out[0] when lines goes out of scope.
  std::unique_ptr<FILE, int (*)(FILE*)> lines(::fdopen(out[0], "r"), std::fclose);
  unsigned port = 0;
  // The first output must read "listening <port>". Anything else, or an early end of output,
  // throws.
  if (std::fscanf(lines.get(), "listening %u", &port) != 1) throw std::runtime_error("the test server did not listen");
  port_ = static_cast<unsigned short>(port);
}

// SIGKILL cannot be caught. The waitpid that follows reaps the child, so no zombie stays behind.
TestServer::~TestServer() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string run_command(const std::string& command) {
  // pclose runs when the pointer goes out of scope and waits for the command. Its exit status is
  // dropped, and stderr is captured only if the command redirects it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
  return output;
}

std::string required_environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty returns an empty string instead of throwing.
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

}  // namespace norvexa::test
