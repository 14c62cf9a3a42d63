#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/posix/child_handles.hpp"
#include "platform/posix/read_lease.hpp"
#include "platform/posix/spawn_program.hpp"
#include "platform/system_error.hpp"

namespace norvexa::platform {
namespace {

// A descriptor closed by its destructor.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// The null device, opened for writing above the standard descriptors, so that placing it
// on 1 and 2 in the child can never overwrite the other copy.
Descriptor open_null_device() noexcept {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 || fd > STDERR_FILENO) return Descriptor(fd);
  const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int code = errno;
  ::close(fd);
  errno = code;
  return Descriptor(above);
}

LaunchOutcome failure(int code) { return {std::nullopt, os_error_text(code)}; }

}  // namespace

LaunchOutcome launch_pinned(std::string_view path, std::string_view arg, const PinnedCheck& check) {
  // A NUL would silently cut the argument short; callers refuse such an argument first.
  if (arg.find('\0') != std::string_view::npos) return failure(EINVAL);

  std::optional<ReadableFile> file = ReadableFile::open(path);
  if (!file) return failure(errno);
  const int program_fd = static_cast<int>(file->native_handle());

  // From here until the program has been created no one can open the file for writing, so
  // the bytes that `check` reads are the bytes that exec loads; once it runs, the kernel
  // refuses writers of a running program by itself.
  const ReadLease lease(program_fd);
  if (lease.error() != 0) return failure(lease.error());
  if (std::optional<std::string> refusal = check(*file)) return {std::nullopt, std::move(*refusal)};

  const Descriptor out(open_null_device());
  if (out.get() < 0) return failure(errno);
  const Descriptor err(open_null_device());
  if (err.get() < 0) return failure(errno);

  const SpawnedProgram spawned =
      spawn_program(program_fd, std::string(path), std::string(arg), out.get(), err.get());
  if (spawned.error != 0) return failure(spawned.error);
  return {LaunchAccess::adopt(new ChildProcess::Handles{spawned.pidfd, spawned.pid, false}), {}};
}

}  // namespace norvexa::platform
