#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace norvexa::test {

// The test's own control manager: a datagram socket that takes systemd's notify messages.
class NotifySocket {
 public:
  explicit NotifySocket(const std::filesystem::path& path);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The next message, or nullopt when none came within `limit`.
  std::optional<std::string> receive(std::chrono::seconds limit = std::chrono::seconds(60)) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Holds 127.0.0.1:`port` with a listening socket of its own.
class PortHolder {
 public:
  explicit PortHolder(unsigned short port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool holds() const { return holds_; }

 private:
  int fd_ = -1;
  bool holds_ = false;
};

}  // namespace norvexa::test
