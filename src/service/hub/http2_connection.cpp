/*
 * Runs one HTTP/2 connection as two coroutines sharing this object. read_loop feeds socket bytes
 * to nghttp2, whose callbacks only append records; act_on_records then turns them into stream
 * tasks, window acknowledgements, held replies sent and a connection termination. write_loop
 * drains nghttp2's output in batches, acting on leftover records when nghttp2 has nothing to send,
 * and sleeps on writer_wake_ until wake_writer cancels it. Each stream task asks the route table
 * for a reply and submits it, holding it while the request body is unfinished. close shuts the
 * socket and fails the pending body reads; closing_ stops both loops.
 */
#include "service/hub/http2_connection.hpp"

#include <array>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "platform/fail_fast.hpp"
#include "service/hub/http2_callbacks.hpp"
#include "service/hub/http_date.hpp"

namespace norvexa::hub {
namespace {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator&&;

// Output is written in batches of about this size so one write carries many small frames.
constexpr std::size_t output_batch_bytes = 64 * 1024;
constexpr std::size_t read_buffer_bytes = 16 * 1024;

// nghttp2_nv takes non-const pointers; the fields here point into strings that send_reply keeps
// alive across its nghttp2_submit_response call.
nghttp2_nv header_field(std::string_view name, std::string_view value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

// Used only when a stream closes before its body ended; NO_ERROR then means the stream closed
// without a reset.
std::string reset_text(std::uint32_t error_code) {
  if (error_code == NGHTTP2_NO_ERROR) return "the stream was closed before the body was complete";
  return std::string("the stream was reset (") + nghttp2_http2_strerror(error_code) + ")";
}

// A stream task that throws has broken an invariant of the service: end the process.
void end_on_exception(std::exception_ptr error) {
  // A null pointer means the task finished normally.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    platform::fail_fast(std::string("HTTP/2 stream task failed: ") + e.what());
  } catch (...) {
    platform::fail_fast("HTTP/2 stream task failed");
  }
}

}  // namespace

Http2Connection::Http2Connection(asio::ip::tcp::socket socket, const RouteTable& routes)
    : socket_(std::move(socket)), routes_(routes), writer_wake_(socket_.get_executor()) {}

Http2Connection::~Http2Connection() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

asio::awaitable<void> Http2Connection::run(std::shared_ptr<Http2Connection> self, std::string already_read) {
  self->session_ = new_http2_server_session(*self);
  if (self->session_ == nullptr) {
    self->close();
    co_return;
  }
  // The bytes read while detecting the protocol go in first; if they already fail, read_loop never
  // reads, but write_loop still flushes one batch of what nghttp2 queued before it stops.
  if (!self->receive(already_read)) self->closing_ = true;
  // Returns only once both loops have finished.
  co_await (read_loop(self) && write_loop(self));
}

asio::awaitable<void> Http2Connection::read_loop(std::shared_ptr<Http2Connection> self) {
  std::array<char, read_buffer_bytes> buffer;
  while (!self->closing_) {
    auto [error, size] =
        co_await self->socket_.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (error) {
      // The client closed or the transport failed: nothing more can be delivered.
      self->close();
      break;
    }
    // After every read the writer is woken: nghttp2 may now have SETTINGS acknowledgements, window
    // updates or resets to send.
    if (!self->receive({buffer.data(), size})) self->closing_ = true;
    self->wake_writer();
  }
}

asio::awaitable<void> Http2Connection::write_loop(std::shared_ptr<Http2Connection> self) {
  // Once the socket is closed nghttp2 is not driven again: the streams it would read reply
  // bodies from may be gone.
  while (self->socket_.is_open()) {
    // On a fatal session error the bytes collected before it are still written before the loop
    // stops.
    if (!self->collect_output()) self->closing_ = true;
    if (!self->output_.empty()) {
      auto [error, size] =
          co_await asio::async_write(self->socket_, asio::buffer(self->output_), asio::as_tuple(asio::use_awaitable));
      if (error) break;
      // Collects again before any sleep, so a wake_writer that came while the write was in flight
      // is not lost.
      continue;
    }
    if (self->closing_) break;
    // Neither wanted means the session has ended, for instance after a GOAWAY once no stream
    // remains.
    if (nghttp2_session_want_read(self->session_) == 0 && nghttp2_session_want_write(self->session_) == 0) break;
    // The timer never expires by itself; only wake_writer's cancel ends this wait, and the cancel
    // error is ignored.
    self->writer_wake_.expires_at(std::chrono::steady_clock::time_point::max());
    co_await self->writer_wake_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  self->close();
}

bool Http2Connection::receive(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Records are acted on even when the input failed, so stream tasks and acknowledgements made so
  // far are not left behind.
  const bool ok = nghttp2_session_mem_recv(session_, data, bytes.size()) >= 0;
  act_on_records();
  return ok;
}

// Takes what nghttp2 has to send into output_; false on a fatal session error.
bool Http2Connection::collect_output() {
  output_.clear();
  // The batch can exceed 64 KiB by at most the last chunk nghttp2 returned.
  while (output_.size() < output_batch_bytes) {
    const std::uint8_t* data = nullptr;
    const auto size = nghttp2_session_mem_send(session_, &data);
    if (size < 0) return false;
    if (size == 0) {
      // Records can appear during mem_send (on_frame_sent counting a reset) or from stream tasks;
      // acting on them may queue more frames, so the loop only stops when nghttp2 is empty and no
      // record is left.
      const bool more = !requests_ready_.empty() || !bytes_dropped_.empty() || !replies_ready_.empty() ||
                        too_many_protocol_errors_;
      if (!more) break;
      act_on_records();
      continue;
    }
    output_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  return true;
}

void Http2Connection::act_on_records() {
  for (auto& stream : requests_ready_) {
    // Each stream task holds the connection and its stream, so both outlive the task even after
    // close.
    asio::co_spawn(socket_.get_executor(), serve_stream(shared_from_this(), std::move(stream)), end_on_exception);
  }
  requests_ready_.clear();
  // Dropped bytes still count against the flow-control windows; consuming them lets the client
  // keep sending.
  for (const auto& [stream_id, size] : bytes_dropped_) nghttp2_session_consume(session_, stream_id, size);
  bytes_dropped_.clear();
  for (auto& stream : replies_ready_) {
    // exchange empties held_reply, so a stream queued twice still sends once.
    if (stream->held_reply) send_reply(*stream, *std::exchange(stream->held_reply, std::nullopt));
  }
  replies_ready_.clear();
  if (too_many_protocol_errors_) {
    // Submits a GOAWAY; the flag is cleared, but protocol_error_resets_ keeps counting, so every
    // later reset sets it again.
    nghttp2_session_terminate_session(session_, NGHTTP2_ENHANCE_YOUR_CALM);
    too_many_protocol_errors_ = false;
  }
}

asio::awaitable<void> Http2Connection::serve_stream(std::shared_ptr<Http2Connection> self,
                                                    std::shared_ptr<Http2Stream> stream) {
  Http2Body body{self, stream};
  Request request{stream->method, stream->path,
                  [&s = *stream](std::string_view name) { return s.header(name); }, body};
  Reply reply = co_await self->routes_.answer(request);
  self->submit_reply(*stream, std::move(reply));
}

void Http2Connection::submit_reply(Http2Stream& stream, Reply reply) {
  stream.answered = true;
  if (!stream.unread_body.empty()) {
    // Once answered the body is no longer read: what is buffered is acknowledged now, and later
    // DATA goes to bytes_dropped_ because answered is set.
    acknowledge(stream.id, stream.unread_body.size());
    stream.unread_body.clear();
  }
  // The reply to a closed stream or on a closing connection is discarded.
  if (stream.closed || closing_) return;
  // Clients may not expect a reply before they have sent their whole request, so a route
  // that replies without reading the body waits while the rest is dropped.
  if (!stream.body_complete) {
    // on_end_stream later queues the stream into replies_ready_, and act_on_records sends the held
    // reply.
    stream.held_reply = std::move(reply);
    return;
  }
  send_reply(stream, std::move(reply));
}

void Http2Connection::send_reply(Http2Stream& stream, Reply reply) {
  if (stream.closed || closing_) return;
  const std::string status = std::to_string(reply.status);
  const std::string length = std::to_string(reply.body.size());
  const std::string date = http_date_now();
  const std::array<nghttp2_nv, 4> fields{header_field(":status", status),
                                         header_field("content-type", reply.content_type),
                                         header_field("content-length", length), header_field("date", date)};
  // A reply to HEAD announces its length but carries no body.
  const bool has_body = !reply.body.empty() && stream.method != "HEAD";
  stream.reply_body = std::move(reply.body);
  const auto provider = reply_body_provider(stream);
  // An empty reply is a single HEADERS frame that ends the stream.
  nghttp2_submit_response(session_, stream.id, fields.data(), fields.size(), has_body ? &provider : nullptr);
  wake_writer();
}

void Http2Connection::acknowledge(std::int32_t stream_id, std::size_t size) {
  // Acknowledgements after close or before the session exists are dropped.
  if (closing_ || session_ == nullptr) return;
  nghttp2_session_consume(session_, stream_id, size);
  wake_writer();
}

void Http2Connection::close() {
  closing_ = true;
  boost::system::error_code ignored;
  if (socket_.is_open()) {
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }
  wake_writer();
  // Streams stay in streams_; only their readers are woken with the failure.
  for (auto& [stream_id, stream] : streams_) {
    stream->closed = true;
    if (!stream->body_complete && !stream->body_failure) {
      stream->body_failure = "the connection was closed before the body was complete";
      stream->wake_body_reader();
    }
  }
}

Http2Stream* Http2Connection::find(std::int32_t stream_id) {
  const auto found = streams_.find(stream_id);
  return found == streams_.end() ? nullptr : found->second.get();
}

void Http2Connection::on_begin_request(std::int32_t stream_id) {
  // Replaces any entry under the same id.
  streams_.insert_or_assign(stream_id, std::make_shared<Http2Stream>(stream_id, socket_.get_executor()));
}

bool Http2Connection::on_header(std::int32_t stream_id, std::string_view name, std::string_view value,
                                bool is_request_head) {
  auto* stream = find(stream_id);
  if (stream == nullptr) return true;
  // nghttp2 announces the limit but does not hold the peer to it.
  stream->header_bytes += name.size() + value.size() + 32;
  if (stream->header_bytes > max_request_header_list_bytes) return false;
  if (!is_request_head) return true;  // trailers carry nothing the routes read
  if (name == ":method") {
    // A repeated :method or :path keeps the last value.
    stream->method = value;
  } else if (name == ":path") {
    stream->path = value;
  } else if (!name.starts_with(':')) {
    stream->headers.emplace_back(name, value);
  }
  return true;
}

void Http2Connection::on_request_head(std::int32_t stream_id) {
  const auto found = streams_.find(stream_id);
  if (found != streams_.end()) requests_ready_.push_back(found->second);
}

void Http2Connection::on_end_stream(std::int32_t stream_id) {
  const auto found = streams_.find(stream_id);
  if (found == streams_.end()) return;
  auto& stream = found->second;
  stream->body_complete = true;
  stream->wake_body_reader();
  if (stream->held_reply) replies_ready_.push_back(stream);
}

void Http2Connection::on_data(std::int32_t stream_id, std::string_view data) {
  auto* stream = find(stream_id);
  // Data for an unknown, answered or failed stream is still recorded so its bytes are consumed and
  // the windows reopen.
  if (stream == nullptr || stream->answered || stream->body_failure) {
    bytes_dropped_.emplace_back(stream_id, data.size());
    return;
  }
  stream->unread_body.append(data);
  stream->wake_body_reader();
}

void Http2Connection::on_stream_close(std::int32_t stream_id, std::uint32_t error_code) {
  const auto found = streams_.find(stream_id);
  if (found == streams_.end()) return;
  auto& stream = *found->second;
  stream.closed = true;
  if (!stream.body_complete && !stream.body_failure) {
    stream.body_failure = reset_text(error_code);
    stream.wake_body_reader();
  }
  // A failed body is never read again, so its buffered bytes are given back to the windows.
  if (stream.body_failure && !stream.unread_body.empty()) {
    bytes_dropped_.emplace_back(stream_id, stream.unread_body.size());
    stream.unread_body.clear();
  }
  // Only the map entry goes; a running stream task keeps the stream object alive.
  streams_.erase(found);
}

void Http2Connection::on_frame_sent(const nghttp2_frame& frame) {
  // The server resets a stream only for a stream error nghttp2 found in the client's frames
  // (a reply sent before its request body ended lets the body run out, unread), so every
  // RST_STREAM it sends counts. Resets the client sends never count.
  if (frame.hd.type == NGHTTP2_RST_STREAM && ++protocol_error_resets_ > max_protocol_error_resets) {
    too_many_protocol_errors_ = true;
  }
}

}  // namespace norvexa::hub
