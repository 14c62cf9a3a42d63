#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nghttp2/nghttp2.h>

#include "service/hub/http2_stream.hpp"
#include "service/hub/reply.hpp"
#include "service/hub/route_table.hpp"

namespace norvexa::hub {

// Streams reset for the client's protocol errors that one connection tolerates.
inline constexpr std::size_t max_protocol_error_resets = 1024;
// The size of a request's header list, counted as SETTINGS_MAX_HEADER_LIST_SIZE counts it.
inline constexpr std::size_t max_request_header_list_bytes = 16'777'216;

// One HTTP/2 connection: the nghttp2 session, the socket, and the streams in flight.
// Everything runs on the socket's executor, the one worker thread the connection was given.
// The nghttp2 callbacks only record what happened; the reading and writing coroutines and
// the stream tasks act on it, so nghttp2 is never re-entered from inside a callback.
class Http2Connection : public std::enable_shared_from_this<Http2Connection> {
 public:
  Http2Connection(boost::asio::ip::tcp::socket socket, const RouteTable& routes);
  ~Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;

  // Serves the connection until the client closes it, a protocol or transport error ends
  // it, or nghttp2 wants neither to read nor to write.
  static boost::asio::awaitable<void> run(std::shared_ptr<Http2Connection> self, std::string already_read);

  // Recorders, called from the nghttp2 callbacks only.
  void on_begin_request(std::int32_t stream_id);
  bool on_header(std::int32_t stream_id, std::string_view name, std::string_view value, bool is_request_head);
  void on_request_head(std::int32_t stream_id);
  void on_end_stream(std::int32_t stream_id);
  void on_data(std::int32_t stream_id, std::string_view data);
  void on_stream_close(std::int32_t stream_id, std::uint32_t error_code);
  void on_frame_sent(const nghttp2_frame& frame);

  // Tells the peer that `size` body bytes of the stream were read, opening its windows.
  void acknowledge(std::int32_t stream_id, std::size_t size);

 private:
  static boost::asio::awaitable<void> read_loop(std::shared_ptr<Http2Connection> self);
  static boost::asio::awaitable<void> write_loop(std::shared_ptr<Http2Connection> self);
  static boost::asio::awaitable<void> serve_stream(std::shared_ptr<Http2Connection> self,
                                                   std::shared_ptr<Http2Stream> stream);

  bool receive(std::string_view bytes);
  bool collect_output();
  void act_on_records();
  void submit_reply(Http2Stream& stream, Reply reply);
  void send_reply(Http2Stream& stream, Reply reply);
  void wake_writer() { writer_wake_.cancel(); }
  void close();
  Http2Stream* find(std::int32_t stream_id);

  boost::asio::ip::tcp::socket socket_;
  const RouteTable& routes_;
  nghttp2_session* session_ = nullptr;
  boost::asio::steady_timer writer_wake_;
  std::string output_;
  bool closing_ = false;

  std::unordered_map<std::int32_t, std::shared_ptr<Http2Stream>> streams_;
  std::size_t protocol_error_resets_ = 0;

  // Recorded by the callbacks, acted on by the coroutines.
  std::vector<std::shared_ptr<Http2Stream>> requests_ready_;
  std::vector<std::pair<std::int32_t, std::size_t>> bytes_dropped_;
  std::vector<std::shared_ptr<Http2Stream>> replies_ready_;
  bool too_many_protocol_errors_ = false;
};

}  // namespace norvexa::hub
