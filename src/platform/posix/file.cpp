#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace norvexa::platform {
namespace {

constexpr std::intptr_t no_descriptor = -1;

}  // namespace

std::optional<ReadableFile> ReadableFile::open(std::string_view path) {
  // A NUL would cut the path short and name another file; the path names nothing instead.
  if (path.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return std::nullopt;
  }
  const std::string terminated(path);
  // O_NONBLOCK so that a FIFO without a writer does not hold the open forever.
  const int fd = ::open(terminated.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  const bool examined = ::fstat(fd, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    // Only a regular file can be launched; anything else (a device that never ends, a pipe,
    // a directory) fails here, with the code exec itself would give it.
    const int code = examined ? EACCES : errno;
    ::close(fd);
    errno = code;
    return std::nullopt;
  }
  return ReadableFile(fd);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : handle_(std::exchange(other.handle_, no_descriptor)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != no_descriptor) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, no_descriptor);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (handle_ != no_descriptor) ::close(static_cast<int>(handle_));
}

ReadableFile::ReadResult ReadableFile::read(std::span<unsigned char> buffer) noexcept {
  const ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
  if (count >= 0) return {static_cast<std::size_t>(count), true};
  // A broken pipe ends the data where it stopped. Nothing is retried, not even an
  // interrupted read: the bytes would no longer be known to have arrived whole.
  if (errno == EPIPE) return {0, true};
  return {0, false};
}

}  // namespace norvexa::platform
