/*
 * Starts the test server named by CONTROL_API_TEST_SERVER as a child on port 0, with standard
 * error in a fresh temporary file and standard output on a pipe, and learns the port from the
 * first line it prints. The destructor kills and reaps the child, then removes the file. Free
 * functions give the server's path, the sample program's path from the environment, and that
 * file's SHA-256 digest.
 */
#include "http/support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "http/support/process_output.hpp"

extern char** environ;

namespace norvexa::http_test {

ServerProcess::ServerProcess(const std::vector<std::string>& options,
                             const std::vector<std::string>& extra_environment) {
  // mkstemp fills in the XXXXXX in place and opens the file, so the resulting name is kept for
  // stderr_text and the destructor.
  std::string stderr_template = (std::filesystem::temp_directory_path() / "control-api-stderr-XXXXXX").string();
  const int stderr_fd = ::mkstemp(stderr_template.data());
  if (stderr_fd < 0) throw std::runtime_error("cannot create the stderr file");
  stderr_path_ = stderr_template;

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);

  std::vector<std::string> argv_text{CONTROL_API_TEST_SERVER, "--port", "0"};
  argv_text.insert(argv_text.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // The child gets this process's environment with extra_environment appended after it.
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(stderr_fd);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the test server");
  }
  const std::string line = read_line(out[0]);
  ::close(out[0]);
  // The first line must be "listening " followed by the port: "listening 40123" gives port 40123
  // from the text after the ten-character prefix.
  if (line.rfind("listening ", 0) != 0) throw std::runtime_error("test server did not listen: " + line);
  port_ = static_cast<unsigned short>(std::stoul(line.substr(10)));
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(stderr_path_.c_str());
}

std::string ServerProcess::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string ServerProcess::stderr_text() const {
  std::ifstream file(stderr_path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// waitpid with WNOHANG gives 0 only while the child has not yet exited.
bool ServerProcess::running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string test_server_path() { return CONTROL_API_TEST_SERVER; }

std::string sample_program_path() {
  const char* path = std::getenv("NORVEXA_SAMPLE_PROGRAM");
  if (path == nullptr) throw std::runtime_error("NORVEXA_SAMPLE_PROGRAM is not set");
  return path;
}

std::string sample_program_digest() {
  const auto output = run_process({"sha256sum", sample_program_path()});
  // sha256sum prints the 64 hex digits first, then the file name.
  return output.text.substr(0, 64);
}

}  // namespace norvexa::http_test
