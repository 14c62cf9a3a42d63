#include "platform/fail_fast.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace norvexa::platform {

void fail_fast(std::string_view message) noexcept {
  // Raw writes under no lock of ours: the process is going down and must not wait on anything.
  (void)!::write(STDERR_FILENO, message.data(), message.size());
  (void)!::write(STDERR_FILENO, "\n", 1);
  // SIGABRT with its default action, so no handler or atexit clean-up of ours runs.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace norvexa::platform
