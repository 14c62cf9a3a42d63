#include "platform/posix/spawn_program.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace norvexa::platform {
namespace {

constexpr std::size_t child_stack_size = 64 * 1024;
constexpr int highest_signal = 64;

// What the child needs and what it hands back. The child runs in the parent's memory
// (CLONE_VM) while the parent is suspended (CLONE_VFORK), so `error` is read directly.
struct ChildRequest {
  int program_fd;
  char* const* argv;
  char* const* envp;
  int out_fd;
  int err_fd;
  int error;
};

// The kernel's own layout of a signal action, for rt_sigaction.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// Runs in the child, on its own stack, sharing the parent's memory until exec: only raw
// system calls, no allocation, no lock, and no sanitizer instrumentation (the sanitizers'
// bookkeeping belongs to the suspended parent thread).
__attribute__((no_sanitize_address, no_sanitize_undefined)) int child_main(void* raw) {
  auto* request = static_cast<ChildRequest*>(raw);
  // Ignored signals stay ignored across exec and the mask is inherited: the program must
  // start as if launched from a clean shell, whatever the service set up for itself.
  const KernelSigaction default_action{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal <= highest_signal; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    ::syscall(SYS_rt_sigaction, signal, &default_action, nullptr, sizeof(unsigned long));
  }
  const unsigned long no_signals = 0;
  if (::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals) != 0 ||
      ::syscall(SYS_dup3, request->out_fd, STDOUT_FILENO, 0) < 0 ||
      ::syscall(SYS_dup3, request->err_fd, STDERR_FILENO, 0) < 0 ||
      // Marked rather than closed, since the program's own descriptor is among them and
      // must stay open until exec; the sockets of the service never reach the program.
      ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    request->error = errno;
    ::syscall(SYS_exit_group, 127);
  }
  ::syscall(SYS_execveat, request->program_fd, "", request->argv, request->envp, AT_EMPTY_PATH);
  request->error = errno;
  ::syscall(SYS_exit_group, 127);
  return 127;
}

void collect(int pidfd) noexcept {
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) != 0 &&
         errno == EINTR) {
  }
}

}  // namespace

SpawnedProgram spawn_program(int program_fd, const std::string& argv0, const std::string& arg,
                             int out_fd, int err_fd) noexcept {
  char* argv[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  ChildRequest request{program_fd, argv, environ, out_fd, err_fd, 0};

  void* stack = ::mmap(nullptr, child_stack_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return {.error = errno};

  // No handler of the service may run in the child while it shares the parent's memory;
  // every signal, the C library's own included, stays blocked until the child resets them.
  const unsigned long all_signals = ~0UL;
  unsigned long previous_mask = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all_signals, &previous_mask, sizeof previous_mask);
  int pidfd = -1;
  const pid_t pid = ::clone(child_main, static_cast<char*>(stack) + child_stack_size,
                            CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &request, &pidfd);
  const int clone_error = errno;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous_mask, nullptr, sizeof previous_mask);
  ::munmap(stack, child_stack_size);

  if (pid < 0) return {.error = clone_error};
  if (request.error != 0) {
    collect(pidfd);
    ::close(pidfd);
    return {.error = request.error};
  }
  return {.pidfd = pidfd, .pid = pid};
}

}  // namespace norvexa::platform
