#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

namespace norvexa::hub {

// The outcome of one read from a request body.
struct BodyRead {
  enum class Status { more, end, failed };
  Status status = Status::end;
  std::string error_text;  // the display text of the HTTP server's error when failed
};

// A request body that arrives as a stream of chunks. The HTTP/1 and HTTP/2 sessions each
// supply one; the start route reads it at most once, to its end.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Appends the next chunk (possibly empty) to `out`. Returns `more` while more may follow,
  // `end` once the body is complete, `failed` when it cannot be received whole.
  virtual boost::asio::awaitable<BodyRead> read_into(std::string& out) = 0;
};

}  // namespace norvexa::hub
