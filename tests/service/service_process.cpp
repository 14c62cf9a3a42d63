/*
 * Runs the service executable as a child process so tests can signal, poll and collect it. The
 * constructor builds argv and an environment derived from the test's own. It spawns the child with
 * stdin from /dev/null and with stdout and stderr truncated into two files, which standard_output
 * and standard_error read back at any time. pid_ is -1 when spawning failed and is reset to -1
 * once wait has collected the child, so the destructor neither kills nor waits in those cases.
 */
#include "service/service_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace norvexa::test {
namespace {

// Keeps each inherited entry whose name, the text before the first '=', is not in changes, then
// appends each change that has a value. For example, {NOTIFY_SOCKET: nullopt} drops an inherited
// NOTIFY_SOCKET and adds nothing.
std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) merged.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) merged.push_back(name + "=" + *value);
  }
  return merged;
}

// The pointers point into texts, which must outlive the result and stay unchanged. The trailing
// nullptr ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ServiceProcess::ServiceProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::optional<std::string>>& environment,
                               const std::filesystem::path& output_directory)
    : stdout_path_(output_directory / "service.stdout"), stderr_path_(output_directory / "service.stderr") {
  std::vector<std::string> argv_texts{executable.string()};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  auto env_texts = merged_environment(environment);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Started the way a control manager starts it: default signal actions, nothing blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // argv[0] is used as the path as given, with no PATH search. An empty executable path makes the
  // spawn fail, so started() is false.
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0 && running()) ::kill(pid_, SIGKILL);
  if (pid_ > 0) wait();
}

void ServiceProcess::signal(int number) const { ::kill(pid_, number); }

bool ServiceProcess::running() const {
  siginfo_t info{};
  // WNOWAIT leaves an ended child waitable, so a later wait() still gets its status. si_pid stays
  // 0 while the child has not ended.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::optional<int> ServiceProcess::wait(std::chrono::seconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // This polls every 20 ms instead of blocking so the limit can be honoured. pid_ is cleared
    // once the child is collected, since the pid may then be reused.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ServiceProcess::standard_output() const { return read_file(stdout_path_); }
std::string ServiceProcess::standard_error() const { return read_file(stderr_path_); }

std::filesystem::path service_executable() {
  const char* path = std::getenv("NORVEXA_SERVICE_EXE");
  return path ? path : "";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace norvexa::test
