#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/support/http_reply.hpp"

namespace norvexa::http_test {

// A plain blocking TCP connection to 127.0.0.1, for requests whose exact bytes matter.
// Every wait gives up after a generous time so that a fault fails a test instead of hanging it.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(std::string_view bytes);
  void shutdown_send();
  // Closes with a reset instead of an orderly end.
  void abort();

  // The next reply, its body framed by content-length (none for a reply to HEAD); nothing
  // when the server closed first.
  std::optional<HttpReply> read_reply(bool has_body = true);
  // Everything up to the server's end of stream.
  std::string read_to_end();
  // True when a byte or the end of stream is waiting, without waiting for one.
  bool has_input_now();

  int fd() const { return fd_; }

 private:
  bool fill();  // reads more into pending_; false at the end of stream
  int fd_ = -1;
  std::string pending_;
};

}  // namespace norvexa::http_test
