#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace norvexa::platform {

// A regular file opened for reading, closed by its destructor. Opening never blocks
// (a FIFO without a writer does not wait) and anything that is not a regular file
// (FIFO, device, socket, directory) counts as a failed open, since it can never be launched.
class ReadableFile {
 public:
  static std::optional<ReadableFile> open(std::string_view path);

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  struct ReadResult {
    std::size_t bytes = 0;  // 0 with ok set means the end of the file
    bool ok = true;         // false: a read error; the data did not arrive whole
  };
  // Reads the next bytes in order, continuing where the previous read stopped.
  ReadResult read(std::span<unsigned char> buffer) noexcept;

  // The OS handle (descriptor or HANDLE), for the platform's own use.
  std::intptr_t native_handle() const noexcept { return handle_; }

 private:
  explicit ReadableFile(std::intptr_t handle) noexcept : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace norvexa::platform
