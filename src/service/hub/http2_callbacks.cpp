/*
 * Binds nghttp2's server session to an Http2Connection: every callback casts the user data back to
 * the connection and forwards the event to one of its recorders. A false from on_header becomes a
 * failure that resets only that stream. The callback table and the session option are each built
 * once, in function-local statics, and shared by every session. new_http2_server_session combines
 * them, submits the server SETTINGS and raises the connection window. reply_body_provider gives
 * nghttp2 a reader that copies a stream's reply body out piece by piece.
 */
#include "service/hub/http2_callbacks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "service/hub/http2_connection.hpp"

namespace norvexa::hub {
namespace {

// Offered per stream in SETTINGS and also set as the window of the connection as a whole, so a
// client may have this much body unacknowledged before a route reads it.
constexpr std::uint32_t initial_window_bytes = 1'048'576;
constexpr std::uint32_t max_frame_bytes = 16'384;

// The user data is the connection passed to nghttp2_session_server_new2, so this cast holds only
// for sessions made by new_http2_server_session.
Http2Connection& connection_of(void* user_data) { return *static_cast<Http2Connection*>(user_data); }

std::string_view view(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Trailers also arrive as HEADERS but in another category, so only the head that opens a request
// passes.
bool is_request_head(const nghttp2_frame* frame) {
  return frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST;
}

int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  if (is_request_head(frame)) connection_of(user_data).on_begin_request(frame->hd.stream_id);
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_size,
              const std::uint8_t* value, std::size_t value_size, std::uint8_t, void* user_data) {
  const bool accepted = connection_of(user_data).on_header(frame->hd.stream_id, view(name, name_size),
                                                           view(value, value_size), is_request_head(frame));
  // nghttp2 answers a temporal failure by resetting only this stream.
  return accepted ? 0 : NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
}

int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  auto& connection = connection_of(user_data);
  // A HEADERS frame with END_STREAM is both the head and the end of a request without a body, so
  // both steps can run for one frame.
  if (is_request_head(frame)) connection.on_request_head(frame->hd.stream_id);
  // The request is complete only here: the END_STREAM flag seen with a data chunk comes
  // before nghttp2 has validated the frame as a whole.
  const bool may_end_stream = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
  if (may_end_stream && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0) {
    connection.on_end_stream(frame->hd.stream_id);
  }
  return 0;
}

int on_data_chunk_recv(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                       std::size_t size, void* user_data) {
  connection_of(user_data).on_data(stream_id, view(data, size));
  return 0;
}

int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t error_code, void* user_data) {
  connection_of(user_data).on_stream_close(stream_id, error_code);
  return 0;
}

int on_frame_send(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  connection_of(user_data).on_frame_sent(*frame);
  return 0;
}

ssize_t read_reply_body(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                        std::uint32_t* data_flags, nghttp2_data_source* source, void*) {
  auto& stream = *static_cast<Http2Stream*>(source->ptr);
  // Copies at most `length` bytes from where the last call stopped; a 40000-byte body read with
  // length 16384 goes out as 16384, 16384 and 7232 bytes, and only the last call sets EOF.
  const std::size_t size = std::min(length, stream.reply_body.size() - stream.reply_sent);
  std::memcpy(buffer, stream.reply_body.data() + stream.reply_sent, size);
  stream.reply_sent += size;
  if (stream.reply_sent == stream.reply_body.size()) *data_flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(size);
}

struct CallbacksDeleter {
  void operator()(nghttp2_session_callbacks* callbacks) const { nghttp2_session_callbacks_del(callbacks); }
};
struct OptionDeleter {
  void operator()(nghttp2_option* option) const { nghttp2_option_del(option); }
};

// Filled once; nghttp2 copies it into every session.
const nghttp2_session_callbacks* server_callbacks() {
  static const auto callbacks = [] {
    nghttp2_session_callbacks* raw = nullptr;
    // On failure the static keeps a null pointer for the life of the process, and
    // new_http2_server_session then refuses every session.
    if (nghttp2_session_callbacks_new(&raw) != 0) return std::unique_ptr<nghttp2_session_callbacks, CallbacksDeleter>{};
    nghttp2_session_callbacks_set_on_begin_headers_callback(raw, on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(raw, on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(raw, on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(raw, on_data_chunk_recv);
    nghttp2_session_callbacks_set_on_stream_close_callback(raw, on_stream_close);
    nghttp2_session_callbacks_set_on_frame_send_callback(raw, on_frame_send);
    return std::unique_ptr<nghttp2_session_callbacks, CallbacksDeleter>{raw};
  }();
  return callbacks.get();
}

// Made once for every session.
const nghttp2_option* server_option() {
  static const auto option = [] {
    nghttp2_option* raw = nullptr;
    // Same as the callbacks: a failed creation leaves null for good.
    if (nghttp2_option_new(&raw) != 0) return std::unique_ptr<nghttp2_option, OptionDeleter>{};
    // Window updates follow the route's reading of the body, not the arrival of DATA.
    nghttp2_option_set_no_auto_window_update(raw, 1);
    // The built-in reset-rate limit counts every RST_STREAM the client sends, so a client
    // that cancels each stream after its reply would be cut off; the connection counts the
    // streams reset for the client's protocol errors itself.
    nghttp2_option_set_stream_reset_rate_limit(raw, UINT64_MAX, UINT64_MAX);
    return std::unique_ptr<nghttp2_option, OptionDeleter>{raw};
  }();
  return option.get();
}

}  // namespace

nghttp2_session* new_http2_server_session(Http2Connection& connection) {
  const auto* callbacks = server_callbacks();
  const auto* option = server_option();
  if (callbacks == nullptr || option == nullptr) return nullptr;
  nghttp2_session* session = nullptr;
  // The connection is the session's user data, which every callback above casts back.
  if (nghttp2_session_server_new2(&session, callbacks, &connection, option) != 0) return nullptr;
  // No SETTINGS_MAX_CONCURRENT_STREAMS: the number of streams is not limited.
  const std::array<nghttp2_settings_entry, 3> settings{{
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, initial_window_bytes},
      {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, max_frame_bytes},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(max_request_header_list_bytes)},
  }};
  // SETTINGS only announce the per-stream window; the connection window, stream 0, starts at the
  // protocol's default of 65535 and is set here to the same 1 MiB.
  if (nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings.data(), settings.size()) != 0 ||
      nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0, initial_window_bytes) != 0) {
    // The half-made session is deleted here, so the caller only ever sees nullptr or a ready
    // session.
    nghttp2_session_del(session);
    return nullptr;
  }
  return session;
}

nghttp2_data_provider reply_body_provider(Http2Stream& stream) {
  nghttp2_data_provider provider{};
  // The provider holds a raw pointer to the stream, not ownership.
  provider.source.ptr = &stream;
  provider.read_callback = read_reply_body;
  return provider;
}

}  // namespace norvexa::hub
