/*
 * Drives an nghttp2 client session over a blocking loopback socket. submit and send_body queue
 * requests and upload data in the session. run_until alternates sending the session's frames,
 * checking the caller's condition and feeding received bytes back. Meanwhile static callbacks
 * record each stream's status, headers, body, frames, resets and close in an H2Response.
 */
#include "h2_client.hpp"

#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace norvexa::test {
namespace {

// Only a guard against a hang: no test waits anywhere near this long when it passes.
constexpr int hang_guard_ms = 120'000;

std::string text(const std::uint8_t* data, std::size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The field points into name and value without copying, so both must stay alive until the request
// is submitted.
nghttp2_nv field(std::string_view name, std::string_view value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

H2Client::H2Client(unsigned short port) {
  fd_ = connect_to_loopback(port);
  if (fd_ < 0) {
    throw std::runtime_error("cannot connect to the test server");
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
  nghttp2_session_client_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  // The client's SETTINGS frame goes out after the connection preface on the first flush.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
}

H2Client::~H2Client() {
  nghttp2_session_del(session_);
  if (fd_ >= 0) ::close(fd_);
}

std::int32_t H2Client::submit(const std::string& method, const std::string& path, const Headers& extra,
                              std::string body, bool end_body) {
  const std::string scheme = "http", authority = "127.0.0.1";
  std::vector<nghttp2_nv> fields{field(":method", method), field(":scheme", scheme), field(":authority", authority),
                                 field(":path", path)};
  for (const auto& [name, value] : extra) fields.push_back(field(name, value));
  // Without a data provider nghttp2 ends the stream on its HEADERS frame, so one is given only for
  // a body or an open stream.
  const bool has_body = !body.empty() || !end_body;
  // The Upload is on the heap so the pointer nghttp2 keeps as its source stays valid as uploads_
  // grows.
  auto upload = std::make_unique<Upload>(Upload{std::move(body), 0, end_body});
  nghttp2_data_provider provider{};
  provider.source.ptr = upload.get();
  provider.read_callback = read_upload;
  const auto stream_id =
      nghttp2_submit_request(session_, nullptr, fields.data(), fields.size(), has_body ? &provider : nullptr, this);
  if (stream_id < 0) throw std::runtime_error("nghttp2_submit_request failed");
  uploads_[stream_id] = std::move(upload);
  // Creating the entry now lets on_frame_recv, which records frames only for known ids, record
  // this stream's frames.
  responses_[stream_id];
  return stream_id;
}

void H2Client::send_body(std::int32_t stream_id, std::string more, bool end_body) {
  auto& upload = *uploads_.at(stream_id);
  upload.data += more;
  upload.end = end_body;
  nghttp2_session_resume_data(session_, stream_id);
}

void H2Client::reset(std::int32_t stream_id, std::uint32_t error_code) {
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream_id, error_code);
}

ssize_t H2Client::read_upload(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                              std::uint32_t* flags, nghttp2_data_source* source, void*) {
  auto& upload = *static_cast<Upload*>(source->ptr);
  const std::size_t size = std::min(length, upload.data.size() - upload.sent);
  // No unsent bytes with the body still open pauses the stream until send_body resumes it.
  if (size == 0 && !upload.end) return NGHTTP2_ERR_DEFERRED;
  std::memcpy(buffer, upload.data.data() + upload.sent, size);
  upload.sent += size;
  // Example: a 4-byte body submitted open is sent without EOF, and the next call defers; send_body
  // adding 8 bytes with end true makes the next call send those 8 and set EOF.
  if (upload.sent == upload.data.size() && upload.end) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(size);
}

int H2Client::on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  auto& self = *static_cast<H2Client*>(user_data);
  const auto id = frame->hd.stream_id;
  switch (frame->hd.type) {
    case NGHTTP2_SETTINGS:
      // Only the server's first non-ACK SETTINGS frame is kept.
      if ((frame->hd.flags & NGHTTP2_FLAG_ACK) == 0 && self.server_settings.empty()) {
        for (std::size_t i = 0; i < frame->settings.niv; ++i) {
          self.server_settings[frame->settings.iv[i].settings_id] = frame->settings.iv[i].value;
        }
      }
      return 0;
    case NGHTTP2_WINDOW_UPDATE:
      if (id == 0) self.connection_window_increment += frame->window_update.window_size_increment;
      return 0;
    case NGHTTP2_GOAWAY:
      self.goaway_received = true;
      return 0;
    // After a server RST_STREAM the entry exists, so the code after the switch records it as a
    // frame, unlike SETTINGS, WINDOW_UPDATE and GOAWAY, which return early.
    case NGHTTP2_RST_STREAM:
      self.responses_[id].reset_by_server = true;
      self.responses_[id].reset_code = frame->rst_stream.error_code;
      break;
    default:
      break;
  }
  if (id != 0 && self.responses_.count(id) != 0) {
    self.responses_[id].frames.emplace_back(frame->hd.type, frame->hd.flags);
    // The hook runs inside nghttp2_session_mem_recv, so a reset it submits goes out on the next
    // flush.
    if (frame->hd.type == NGHTTP2_HEADERS && self.on_response_head) self.on_response_head(id);
  }
  return 0;
}

int H2Client::on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_size,
                        const std::uint8_t* value, std::size_t value_size, std::uint8_t, void* user_data) {
  auto& response = static_cast<H2Client*>(user_data)->responses_[frame->hd.stream_id];
  const auto key = text(name, name_size);
  // :status goes to its own field; other fields go into the multimap, which keeps repeated names.
  if (key == ":status") {
    response.status = text(value, value_size);
  } else {
    response.headers.emplace(key, text(value, value_size));
  }
  return 0;
}

int H2Client::on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                            std::size_t size, void* user_data) {
  static_cast<H2Client*>(user_data)->responses_[stream_id].body += text(data, size);
  return 0;
}

int H2Client::on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t error_code, void* user_data) {
  auto& response = static_cast<H2Client*>(user_data)->responses_[stream_id];
  response.closed = true;
  response.close_code = error_code;
  return 0;
}

bool H2Client::flush() {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const auto size = nghttp2_session_mem_send(session_, &data);
    // mem_send yields queued bytes chunk by chunk; 0 means nothing is left, and a negative value
    // is a session error.
    if (size < 0) return false;
    if (size == 0) return true;
    for (ssize_t sent = 0; sent < size;) {
      const auto n = ::send(fd_, data + sent, static_cast<std::size_t>(size - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
  }
}

bool H2Client::run_until(const std::function<bool()>& done) {
  std::uint8_t buffer[16384];
  // Once any step fails, connection_ended stays set, so later calls only evaluate done.
  while (!connection_ended) {
    if (!flush()) break;
    // done is checked after each flush, so submitted frames go out even when it already holds.
    if (done()) return true;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, hang_guard_ms) <= 0) break;
    const auto size = ::recv(fd_, buffer, sizeof buffer, 0);
    if (size <= 0 || nghttp2_session_mem_recv(session_, buffer, static_cast<std::size_t>(size)) < 0) break;
  }
  connection_ended = true;
  // A condition met before the connection ended still yields true.
  return done();
}

bool H2Client::run_until_closed(std::int32_t stream_id) {
  return run_until([&] { return responses_[stream_id].closed; });
}

}  // namespace norvexa::test
