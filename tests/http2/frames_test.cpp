// The HTTP/2 session seen frame by frame through a real nghttp2 client session: settings,
// the shape of replies, streams that run side by side, and the limit on protocol errors.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "h2_client.hpp"
#include "service/hub/digest_check.hpp"
#include "test_files.hpp"
#include "test_server.hpp"

namespace norvexa::test {
namespace {

using Frames = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

std::string approved_digest() { return hub::file_digest_text(required_environment("NORVEXA_SAMPLE_PROGRAM")); }

std::string header(const H2Response& response, const std::string& name) {
  const auto found = response.headers.find(name);
  return found == response.headers.end() ? std::string("<none>") : found->second;
}

class Http2Frames : public ::testing::Test {
 protected:
  TestServer server;
  H2Client client{server.port()};

  std::int32_t ping() { return client.submit("GET", "/ping"); }
  void expect_ping_reply(std::int32_t stream_id) {
    const auto& response = client.response(stream_id);
    EXPECT_EQ(response.status, "200");
    EXPECT_EQ(response.body, approved_digest());
  }
};

TEST_F(Http2Frames, ServerAnnouncesItsSettingsAndConnectionWindow) {
  const auto stream_id = ping();
  ASSERT_TRUE(client.run_until_closed(stream_id));
  // No SETTINGS_MAX_CONCURRENT_STREAMS: the number of streams is not limited.
  const std::map<std::int32_t, std::uint32_t> expected{
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1'048'576},
      {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, 16'384},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, 16'777'216},
  };
  EXPECT_EQ(client.server_settings, expected);
  // The connection window grows from the protocol's 65,535 to 1 MiB.
  EXPECT_EQ(client.connection_window_increment, 1'048'576 - 65'535);
}

TEST_F(Http2Frames, EmptyReplyIsOneHeadersFrameThatEndsTheStream) {
  struct Case {
    std::string method, path;
    Frames frames;
    std::string length;
  };
  const std::uint8_t end_headers = NGHTTP2_FLAG_END_HEADERS, end_stream = NGHTTP2_FLAG_END_STREAM;
  const Case cases[] = {
      {"POST", "/stop", {{NGHTTP2_HEADERS, end_headers | end_stream}}, "0"},
      {"GET", "/ping", {{NGHTTP2_HEADERS, end_headers}, {NGHTTP2_DATA, end_stream}}, "64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const auto stream_id = client.submit(c.method, c.path);
    ASSERT_TRUE(client.run_until_closed(stream_id));
    const auto& response = client.response(stream_id);
    EXPECT_EQ(response.frames, c.frames);
    EXPECT_EQ(response.status, "200");
    EXPECT_EQ(header(response, "content-length"), c.length);
    EXPECT_EQ(header(response, "content-type"), "text/plain; charset=utf-8");
    EXPECT_NE(header(response, "date"), "<none>");
  }
}

// A start request whose body is still arriving, another that hashes a large file on the
// blocking pool, one the client cancels mid-body and a stop whose body goes on do not hold
// up a ping on the same connection.
TEST_F(Http2Frames, SlowStreamsDoNotHoldUpAPingOnTheSameConnection) {
  TempDir scratch;
  const auto large = scratch.path("large");
  const int fd = ::open(large.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 512L * 1024 * 1024), 0);
  ::close(fd);

  const H2Client::Headers json{{"content-type", "application/json"}};
  const auto waiting = client.submit("POST", "/start", json, "{\"pa", false);
  const auto cancelled = client.submit("POST", "/start", json, "{\"pa", false);
  const auto hashing = client.submit("POST", "/start", json, start_body(large.string(), "x"));
  // The stop route never reads the body; its reply waits for the body's end.
  const auto stopping = client.submit("POST", "/stop", {}, "unread", false);
  const auto started = std::chrono::steady_clock::now();
  const auto pinged = ping();
  ASSERT_TRUE(client.run_until_closed(pinged));
  const auto latency = std::chrono::steady_clock::now() - started;
  expect_ping_reply(pinged);
  EXPECT_FALSE(client.response(waiting).closed);
  EXPECT_EQ(client.response(stopping).status, "");
  std::cout << "ping beside three slow streams answered in "
            << std::chrono::duration<double, std::milli>(latency).count() << " ms (hash still running: "
            << (client.response(hashing).closed ? "no" : "yes") << ")\n";

  client.reset(cancelled);
  client.send_body(waiting, "th\":\"a\"}", true);
  client.send_body(stopping, std::string(3 * 1024 * 1024, 'x'), true);
  ASSERT_TRUE(client.run_until([&] {
    return client.response(waiting).closed && client.response(hashing).closed && client.response(stopping).closed;
  }));
  EXPECT_EQ(client.response(stopping).status, "200");
  EXPECT_EQ(client.response(waiting).status, "400");
  EXPECT_EQ(client.response(waiting).body, "Request body deserialize error: missing field `arg` at line 1 column 12");
  EXPECT_EQ(client.response(hashing).status, "200");
  EXPECT_NE(client.response(hashing).body.find("The SHA256 hash of the program requesting execution is: "),
            std::string::npos);
  const auto after = ping();
  ASSERT_TRUE(client.run_until_closed(after));
  expect_ping_reply(after);
}

// A connection-specific header field is a stream error: nghttp2 resets that stream with
// PROTOCOL_ERROR and the connection goes on, up to the limit.
TEST_F(Http2Frames, MoreThan1024ProtocolErrorStreamsCloseTheConnection) {
  const H2Client::Headers forbidden{{"connection", "close"}};
  std::vector<std::int32_t> bad;
  for (int i = 0; i < 1024; ++i) bad.push_back(client.submit("GET", "/ping", forbidden));
  ASSERT_TRUE(client.run_until([&] { return client.response(bad.back()).closed; }));
  for (const auto stream_id : bad) {
    ASSERT_TRUE(client.response(stream_id).reset_by_server);
    ASSERT_EQ(client.response(stream_id).reset_code, NGHTTP2_PROTOCOL_ERROR);
  }
  const auto alive = ping();
  ASSERT_TRUE(client.run_until_closed(alive));
  expect_ping_reply(alive);
  EXPECT_FALSE(client.goaway_received);

  client.submit("GET", "/ping", forbidden);
  EXPECT_FALSE(client.run_until([] { return false; }));  // runs until the server closes
  EXPECT_TRUE(client.goaway_received);
}

TEST_F(Http2Frames, ClientResetsAfterEachReplyDoNotCloseTheConnection) {
  client.on_response_head = [this](std::int32_t stream_id) { client.reset(stream_id, NGHTTP2_CANCEL); };
  for (int batch = 0; batch < 20; ++batch) {
    std::vector<std::int32_t> streams;
    for (int i = 0; i < 100; ++i) streams.push_back(ping());
    ASSERT_TRUE(client.run_until([&] {
      for (const auto stream_id : streams) {
        if (!client.response(stream_id).closed) return false;
      }
      return true;
    }));
    for (const auto stream_id : streams) ASSERT_EQ(client.response(stream_id).status, "200");
  }
  client.on_response_head = nullptr;
  const auto last = ping();
  ASSERT_TRUE(client.run_until_closed(last));
  expect_ping_reply(last);
  EXPECT_FALSE(client.goaway_received);
}

}  // namespace
}  // namespace norvexa::test
