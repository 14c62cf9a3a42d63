#include "platform/posix/read_lease.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <mutex>

#include "platform/fail_fast.hpp"

namespace norvexa::platform {
namespace {

// The kernel tells a lease holder that a writer is waiting by a signal, SIGIO unless told
// otherwise, whose default action ends the process. The lease is dropped soon anyway, so the
// notice is worth nothing: it goes to a signal of its own that the whole process ignores.
// Launched programs get default dispositions back before they start.
int lease_break_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGRTMAX, &ignore, nullptr) != 0) fail_fast("cannot ignore the lease break signal");
  });
  return SIGRTMAX;
}

}  // namespace

ReadLease::ReadLease(int fd) noexcept : fd_(fd) {
  if (::fcntl(fd_, F_SETSIG, lease_break_signal()) != 0 || ::fcntl(fd_, F_SETLEASE, F_RDLCK) != 0) {
    error_ = errno;
  }
}

ReadLease::~ReadLease() {
  if (error_ == 0) (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

}  // namespace norvexa::platform
