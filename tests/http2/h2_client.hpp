#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nghttp2/nghttp2.h>

namespace norvexa::test {

// What a client stream received.
struct H2Response {
  std::string status;
  std::multimap<std::string, std::string> headers;
  std::string body;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> frames;  // type and flags, in arrival order
  bool closed = false;
  std::uint32_t close_code = 0;
  bool reset_by_server = false;
  std::uint32_t reset_code = 0;
};

// An HTTP/2 client with prior knowledge over a blocking loopback socket, built on a real
// nghttp2 client session, for tests that look at frames and settings.
class H2Client {
 public:
  explicit H2Client(unsigned short port);
  ~H2Client();
  H2Client(const H2Client&) = delete;
  H2Client& operator=(const H2Client&) = delete;

  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Submits a request; with `end_body` false the body stays open for send_body.
  std::int32_t submit(const std::string& method, const std::string& path, const Headers& extra = {},
                      std::string body = {}, bool end_body = true);
  void send_body(std::int32_t stream_id, std::string more, bool end_body);
  void reset(std::int32_t stream_id, std::uint32_t error_code = NGHTTP2_CANCEL);

  // Sends and receives until `done` holds or the connection ends; false on the latter.
  // A generous time-out only guards against a hang.
  bool run_until(const std::function<bool()>& done);
  bool run_until_closed(std::int32_t stream_id);

  H2Response& response(std::int32_t stream_id) { return responses_[stream_id]; }
  std::map<std::int32_t, std::uint32_t> server_settings;  // identifier to value, first SETTINGS
  std::int64_t connection_window_increment = 0;
  bool goaway_received = false;
  bool connection_ended = false;

  // Called for every response head received, before its body.
  std::function<void(std::int32_t)> on_response_head;

 private:
  struct Upload {
    std::string data;
    std::size_t sent = 0;
    bool end = true;
  };
  static ssize_t read_upload(nghttp2_session*, std::int32_t, std::uint8_t*, std::size_t, std::uint32_t*,
                             nghttp2_data_source*, void*);
  static int on_frame_recv(nghttp2_session*, const nghttp2_frame*, void*);
  static int on_header(nghttp2_session*, const nghttp2_frame*, const std::uint8_t*, std::size_t,
                       const std::uint8_t*, std::size_t, std::uint8_t, void*);
  static int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t, const std::uint8_t*, std::size_t, void*);
  static int on_stream_close(nghttp2_session*, std::int32_t, std::uint32_t, void*);
  bool flush();

  int fd_ = -1;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, H2Response> responses_;
  std::map<std::int32_t, std::unique_ptr<Upload>> uploads_;
};

}  // namespace norvexa::test
