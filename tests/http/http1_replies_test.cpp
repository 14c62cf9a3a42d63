// The control API through real clients: curl over HTTP/1.0, HTTP/1.1 and HTTP/2 for the
// route and refusal examples, raw sockets where the exact bytes matter.
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/support/curl.hpp"
#include "http/support/raw_connection.hpp"
#include "http/support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "service/hub/digest_check.hpp"

namespace norvexa::http_test {
namespace {

class ControlApi : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new ServerProcess();
    files = new test::TempDir();
    digest = sample_program_digest();
  }
  static void TearDownTestSuite() {
    delete server;
    delete files;
  }
  static inline ServerProcess* server = nullptr;
  static inline test::TempDir* files = nullptr;
  static inline std::string digest;
};

struct Case {
  std::string name;
  std::vector<std::string> curl_options;
  std::string target;
  unsigned status;
  std::string body;  // "{digest}" and "{mismatch}" stand for the texts known only at run time
};

const std::vector<std::string> no_content_type{"-H", "Content-Type:"};
constexpr const char* not_allowed = "HTTP method not allowed";

std::vector<std::string> post(const std::string& body, const std::string& content_type = "") {
  return {"-X", "POST", "--data-binary", body, "-H", "Content-Type:" + content_type};
}

std::vector<Case> route_cases() {
  return {
      {"ping", {}, "/ping", 200, "{digest}"},
      {"ping_slash", {}, "/ping/", 200, "{digest}"},
      {"ping_more", {}, "/ping/anything/else", 200, "{digest}"},
      {"ping_query", {}, "/ping?x=1", 200, "{digest}"},
      {"pingx", {}, "/pingx", 405, not_allowed},
      {"ping_capital", {}, "/Ping", 405, not_allowed},
      {"ping_escaped", {}, "/p%69ng", 405, not_allowed},
      {"ping_double_slash", {}, "//ping", 405, not_allowed},
      {"root", {}, "/", 405, not_allowed},
      {"unknown", {}, "/unknown", 405, not_allowed},
      {"post_ping", post("{}"), "/ping", 405, not_allowed},
      {"options_ping", {"-X", "OPTIONS"}, "/ping", 405, not_allowed},
      {"lower_case_get", {"-X", "get"}, "/ping", 405, not_allowed},
      {"get_start", {}, "/start", 405, not_allowed},
      {"get_stop", {}, "/stop", 405, not_allowed},
      {"post_root", post("{}"), "/", 405, not_allowed},
      {"put_start", {"-X", "PUT", "--data-binary", "{}"}, "/start", 405, not_allowed},
      {"delete_stop", {"-X", "DELETE"}, "/stop", 405, not_allowed},
      {"stop", {"-X", "POST"}, "/stop", 200, ""},
      {"stop_with_body", post("anything", "text/plain"), "/stop", 200, ""},
      {"stop_now", {"-X", "POST"}, "/stop/now", 200, ""},
      {"start_text_plain", post("{}", "text/plain"), "/start", 415, "The request's content-type is not supported"},
      {"start_missing_path", post("{}"), "/start", 400,
       "Request body deserialize error: missing field `path` at line 1 column 2"},
      {"start_empty_body", post(""), "/start", 400,
       "Request body deserialize error: EOF while parsing a value at line 1 column 0"},
      {"start_stop_bad_body", post("{}", "application/json"), "/start/stop", 400,
       "Request body deserialize error: missing field `path` at line 1 column 2"},
  };
}

std::string expand(std::string text, const std::string& digest, const std::string& mismatch) {
  text = std::regex_replace(text, std::regex("\\{digest\\}"), digest);
  return std::regex_replace(text, std::regex("\\{mismatch\\}"), mismatch);
}

void expect_text_reply(const HttpReply& reply, unsigned status, const std::string& body) {
  EXPECT_EQ(reply.status, status) << reply.status_line;
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.header("content-length"), std::to_string(body.size()));
  EXPECT_TRUE(reply.header("date").has_value());
  EXPECT_EQ(reply.body, body);
}

TEST_F(ControlApi, EveryRouteAndRefusalExampleOverEachProtocol) {
  const std::string mismatch_file = files->write("not-approved", "not the approved program");
  auto cases = route_cases();
  cases.push_back({"start_mismatch", post(R"({"path":")" + mismatch_file + R"(","arg":"x"})", "application/json"),
                   "/start/x", 200, "{mismatch}"});
  const std::string mismatch = hub::digest_mismatch_text(hub::file_digest_text(mismatch_file), digest);
  for (const std::string protocol : {"--http1.0", "--http1.1", "--http2-prior-knowledge"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(protocol + " " + c.name);
      auto options = c.curl_options;
      options.push_back(protocol);
      expect_text_reply(curl(options, server->url(c.target)), c.status, expand(c.body, digest, mismatch));
    }
  }
}

TEST_F(ControlApi, PingRepliesWithExactlyTheseBytes) {
  RawConnection connection(server->port());
  connection.send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status_line, "HTTP/1.1 200 OK");
  ASSERT_EQ(reply->headers.size(), 3u);
  EXPECT_EQ(reply->headers[0], (std::pair<std::string, std::string>{"content-type", "text/plain; charset=utf-8"}));
  EXPECT_EQ(reply->headers[1], (std::pair<std::string, std::string>{"content-length", "64"}));
  EXPECT_EQ(reply->headers[2].first, "date");
  EXPECT_TRUE(std::regex_match(reply->headers[2].second,
                               std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT")));
  EXPECT_EQ(reply->body, digest);
}

struct PersistenceCase {
  std::string name;
  std::string request;
  std::string status_line;
  std::optional<std::string> connection_header;
  bool stays_open;
};

TEST_F(ControlApi, PersistentConnectionsFollowEachVersionsRules) {
  const std::vector<PersistenceCase> cases{
      {"http11_default", "GET /ping HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", {}, true},
      {"http11_close", "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", "close", false},
      {"http10_default", "GET /ping HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", {}, false},
      {"http10_keep_alive", "GET /ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 200 OK", "keep-alive",
       true},
      // Shorter than the HTTP/2 preface: must be answered without waiting for more bytes.
      {"short_http10", "POST /stop HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server->port());
    connection.send(c.request);
    const auto first = connection.read_reply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status_line, c.status_line);
    EXPECT_EQ(first->header("connection"), c.connection_header);
    if (c.stays_open) {
      connection.send(c.request);
      const auto second = connection.read_reply();
      ASSERT_TRUE(second);
      EXPECT_EQ(second->body, digest);
    } else {
      EXPECT_EQ(connection.read_to_end(), "");
    }
  }
}

TEST_F(ControlApi, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection connection(server->port());
  connection.send(
      "GET /ping HTTP/1.1\r\n\r\n"
      "GET /nothing HTTP/1.1\r\n\r\n"
      "POST /stop HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
      "POST /start HTTP/1.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "GET /ping/again HTTP/1.1\r\n\r\n");
  const std::vector<std::pair<unsigned, std::string>> expected{
      {200, digest}, {405, not_allowed}, {200, ""}, {415, "The request's content-type is not supported"},
      {200, digest}};
  for (const auto& [status, body] : expected) {
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body, body);
  }
}

// A client that sends far more requests than it reads fills the socket's send buffer, so
// replies go out partly at once and partly later: each must still arrive whole and in order.
TEST_F(ControlApi, PipelinedRepliesStayWholeWhenTheClientReadsLate) {
  constexpr int count = 50'000;  // several megabytes of replies, more than any socket buffers
  RawConnection connection(server->port());
  std::string requests;
  for (int i = 0; i < count; ++i) requests += i % 2 ? "GET /ping HTTP/1.1\r\n\r\n" : "GET /x HTTP/1.1\r\n\r\n";
  std::thread sender([&] { connection.send(requests); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // lets the buffers fill first
  int answered = 0;
  for (; answered < count; ++answered) {
    const auto reply = connection.read_reply();
    if (!reply) break;
    const bool ping = answered % 2;
    if (reply->status != (ping ? 200u : 405u) || reply->body != (ping ? digest : not_allowed)) break;
  }
  sender.join();
  EXPECT_EQ(answered, count);
}

TEST_F(ControlApi, UpgradeToHttp2IsAnsweredAsPlainHttp11) {
  RawConnection connection(server->port());
  connection.send(
      "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: Upgrade, HTTP2-Settings\r\nUpgrade: h2c\r\n"
      "HTTP2-Settings: AAMAAABkAARAAAAAAAIAAAAA\r\n\r\n");
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status_line, "HTTP/1.1 200 OK");
  EXPECT_FALSE(reply->header("upgrade").has_value());
  EXPECT_EQ(reply->body, digest);
  connection.send("GET /ping HTTP/1.1\r\n\r\n");
  const auto next = connection.read_reply();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status_line, "HTTP/1.1 200 OK");

  const auto through_curl = curl({"--http2"}, server->url("/ping"));
  EXPECT_EQ(through_curl.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(through_curl.body, digest);
}

TEST_F(ControlApi, HeadGetsTheRefusalHeadWithoutItsBody) {
  RawConnection connection(server->port());
  connection.send("HEAD /ping HTTP/1.1\r\n\r\nGET /ping HTTP/1.1\r\n\r\n");
  const auto head = connection.read_reply(false);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 405u);
  EXPECT_EQ(head->header("content-length"), "23");
  const auto next = connection.read_reply();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(next->body, digest);
}

TEST_F(ControlApi, UnparsableRequestGetsA400AndTheConnectionCloses) {
  for (const std::string request : {"GARBAGE\r\n\r\n", "GET /ping HTTP/9.9\r\n\r\n", "GET /ping HTTP/1.1\r\nno colon\r\n\r\n",
                                    "POST /stop HTTP/1.1\r\nContent-Length: x\r\n\r\n"}) {
    SCOPED_TRACE(request);
    RawConnection connection(server->port());
    connection.send(request);
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400u);
    EXPECT_EQ(reply->header("connection"), "close");
    EXPECT_EQ(connection.read_to_end(), "");
  }
}

TEST_F(ControlApi, IdleConnectionStaysOpenWhileOthersAreServed) {
  RawConnection idle(server->port());
  RawConnection http2_prefix(server->port());
  http2_prefix.send("PRI * HTTP/2.0\r\n");  // undecided: waits for the rest of the preface
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(curl({"--http1.1"}, server->url("/ping")).body, digest);
  }
  EXPECT_FALSE(idle.has_input_now());
  EXPECT_FALSE(http2_prefix.has_input_now());
  idle.send("GET /ping HTTP/1.1\r\n\r\n");
  const auto reply = idle.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, digest);
}

}  // namespace
}  // namespace norvexa::http_test
