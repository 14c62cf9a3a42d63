#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "service/hub/body_source.hpp"
#include "service/hub/reply.hpp"

namespace norvexa::hub {

class Http2Connection;

// What one HTTP/2 stream has received and what it is sending back. The nghttp2 callbacks
// fill it in; the stream's task reads it. Both run on the connection's one worker thread.
struct Http2Stream {
  Http2Stream(std::int32_t stream_id, const boost::asio::any_io_executor& executor)
      : id(stream_id), body_arrived(executor) {}

  std::int32_t id;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t header_bytes = 0;  // counted as SETTINGS_MAX_HEADER_LIST_SIZE counts them

  std::string unread_body;  // received, not yet handed to the route, not yet acknowledged
  bool body_complete = false;
  std::optional<std::string> body_failure;  // the display text once the body cannot arrive whole
  boost::asio::steady_timer body_arrived;   // cancelled to wake a reader waiting for the body

  bool answered = false;  // the route has replied; later body bytes are dropped
  bool closed = false;    // nghttp2 has closed the stream; nothing more may be submitted
  std::optional<Reply> held_reply;  // a reply waiting for the end of the request body
  std::string reply_body;
  std::size_t reply_sent = 0;

  std::optional<std::string_view> header(std::string_view name) const;
  void wake_body_reader() { body_arrived.cancel(); }
};

// A request body fed by the stream's DATA frames. Bytes are acknowledged to the peer
// (window updates) only as the route reads them, so flow control paces the client.
class Http2Body final : public BodySource {
 public:
  Http2Body(std::shared_ptr<Http2Connection> connection, std::shared_ptr<Http2Stream> stream)
      : connection_(std::move(connection)), stream_(std::move(stream)) {}

  boost::asio::awaitable<BodyRead> read_into(std::string& out) override;

 private:
  std::shared_ptr<Http2Connection> connection_;
  std::shared_ptr<Http2Stream> stream_;
};

}  // namespace norvexa::hub
