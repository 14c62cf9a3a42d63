#pragma once

#include <sys/types.h>

#include "platform/process.hpp"

namespace norvexa::platform {

// What a launched program is held by on Linux: its pidfd, so that a signal or a wait can
// never reach a recycled pid; the pid is kept only to be reported.
struct ChildProcess::Handles {
  int pidfd = -1;
  pid_t pid = 0;
  bool collected = false;  // waited for: the pidfd only remains to be closed
};

// The one way to make a ChildProcess: only the launcher creates them.
struct LaunchAccess {
  static ChildProcess adopt(ChildProcess::Handles* handles) noexcept { return ChildProcess(handles); }
};

}  // namespace norvexa::platform
