/*
 * Runs a child with its standard output on a pipe and collects what it writes, and reads lines
 * from a descriptor; each wait for input is bounded by hang_guard_ms.
 */
#include "http/support/process_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace norvexa::http_test {
namespace {

constexpr int hang_guard_ms = 120'000;

bool wait_readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, hang_guard_ms) == 1;
}

}  // namespace

ProcessOutput run_process(const std::vector<std::string>& argv_text) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child, apart from the dup2 onto its standard output.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> copy = argv_text;
  std::vector<char*> argv;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent must drop its write end, or read would never see end of stream when the child
  // exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProcessOutput output;
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot run " + argv_text[0]);
  }
  char buffer[65536];
  while (wait_readable(out[0])) {
    const auto read = ::read(out[0], buffer, sizeof buffer);
    if (read <= 0) break;
    output.text.append(buffer, static_cast<std::size_t>(read));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  // Reading one byte at a time takes nothing past the line feed from the descriptor.
  while (wait_readable(fd) && ::read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  throw std::runtime_error("no line arrived: " + line);
}

}  // namespace norvexa::http_test
