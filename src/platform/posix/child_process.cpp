#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>
#include <utility>

#include "platform/fail_fast.hpp"
#include "platform/posix/child_handles.hpp"

namespace norvexa::platform {
namespace {

// Collects the program behind `pidfd` once it has ended, then closes the pidfd. Returns
// false only when the wait failed for a reason other than the program being gone already.
bool collect(int pidfd) noexcept {
  siginfo_t info{};
  for (;;) {
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0) return true;
    if (errno != EINTR) return errno == ECHILD;
  }
}

// A program that is let go without being waited for must still be collected when it ends,
// or it would stay a zombie for the rest of the service's life. A detached thread waits
// for it; this happens only when a launch replaces a record that it did not end.
void collect_later(int pidfd) noexcept {
  try {
    std::thread([pidfd] {
      collect(pidfd);
      ::close(pidfd);
    }).detach();
  } catch (const std::exception&) {
    fail_fast("cannot start a thread to collect a released program");
  }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handles_(std::exchange(other.handles_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess released(std::move(*this));
    handles_ = std::exchange(other.handles_, nullptr);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (handles_ == nullptr) return;
  if (handles_->collected) {
    ::close(handles_->pidfd);
  } else {
    collect_later(handles_->pidfd);
  }
  delete handles_;
}

void ChildProcess::terminate() noexcept {
  if (handles_ == nullptr || handles_->collected) return;
  // A program that has ended already refuses the signal; that is the outcome wanted anyway.
  (void)::syscall(SYS_pidfd_send_signal, handles_->pidfd, SIGKILL, nullptr, 0U);
}

void ChildProcess::wait() noexcept {
  if (handles_ == nullptr || handles_->collected) return;
  handles_->collected = collect(handles_->pidfd);
}

std::int64_t ChildProcess::id() const noexcept { return handles_ == nullptr ? 0 : handles_->pid; }

}  // namespace norvexa::platform
