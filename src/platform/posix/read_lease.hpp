#pragma once

namespace norvexa::platform {

// A read lease on an open file: it cannot be taken while anyone holds the file open for
// writing, and while it is held every open for writing (and every truncation) waits. The
// lease is dropped by the destructor.
class ReadLease {
 public:
  explicit ReadLease(int fd) noexcept;
  ~ReadLease();
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

  // 0 when the lease is held, the system's error code otherwise.
  int error() const noexcept { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace norvexa::platform
