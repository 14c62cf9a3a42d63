#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace norvexa::platform {

// A launched program, owned through its process handle (a pidfd on Linux, a process
// handle on Windows), never a bare id. Destroying it releases the handle without
// ending the program.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Forced end (exit code 1 on Windows, SIGKILL on Linux); the outcome is ignored.
  void terminate() noexcept;
  // Waits without a time limit until the program has ended and collects it; failures are ignored.
  void wait() noexcept;

  // The system's id of the program, for tests and diagnostics.
  std::int64_t id() const noexcept;

  struct Handles;  // platform-defined

 private:
  friend struct LaunchAccess;
  explicit ChildProcess(Handles* handles) noexcept : handles_(handles) {}
  Handles* handles_;
};

// Checks the bytes of a file pinned for launching; returns the reply text that refuses
// the launch, or nothing to go on.
using PinnedCheck = std::function<std::optional<std::string>(ReadableFile&)>;

struct LaunchOutcome {
  std::optional<ChildProcess> child;  // set on success
  std::string text;                   // the refusal or failure text otherwise
};

// Launches the file at `path` with exactly one argument `arg`: standard output and error
// to the null device, standard input, environment and current directory inherited, no
// other handle of the service inherited. The file is opened and pinned first so that
// neither a rename nor a writer can change the bytes between `check` and the launch, and
// the very file that `check` read is the one launched. Failure texts are os_error_text().
LaunchOutcome launch_pinned(std::string_view path, std::string_view arg, const PinnedCheck& check);

}  // namespace norvexa::platform
