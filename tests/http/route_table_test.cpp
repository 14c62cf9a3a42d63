#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "http/memory_body.hpp"
#include "service/hub/digest_check.hpp"
#include "service/hub/route_table.hpp"

namespace norvexa::http_test {
namespace {

const std::string approved(64, 'a');
constexpr const char* not_allowed = "HTTP method not allowed";
constexpr const char* unsupported = "The request's content-type is not supported";
const std::string missing_file_record = R"({"path":"no/such/program","arg":"x"})";

struct Case {
  std::string method;
  std::string target;
  std::optional<std::string> content_type;
  std::vector<std::string> body_chunks;
  unsigned status;
  std::string reply_body;
  bool body_read;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.method << " " << c.target; }

struct Answered {
  hub::Reply reply;
  int body_reads;
};

Answered answer(const Case& c, const std::string& body_failure = {}) {
  boost::asio::thread_pool blocking(1);
  boost::asio::io_context context;
  const hub::RouteTable routes(approved, blocking.get_executor());
  MemoryBody body(c.body_chunks, body_failure);
  hub::Request request{c.method, c.target,
                       [&](std::string_view name) -> std::optional<std::string_view> {
                         if (name == "content-type" && c.content_type) return *c.content_type;
                         return std::nullopt;
                       },
                       body};
  auto future = boost::asio::co_spawn(context, routes.answer(request), boost::asio::use_future);
  context.run();
  return {future.get(), body.reads};
}

class RouteTableTest : public testing::TestWithParam<Case> {};

TEST_P(RouteTableTest, AnswersWithTheRouteOrTheRankedRefusal) {
  const Case& c = GetParam();
  const auto [reply, reads] = answer(c);
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, c.reply_body);
  EXPECT_EQ(reads > 0, c.body_read);
}

const std::string mismatch = hub::digest_mismatch_text("", approved);

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTableTest,
    testing::Values(
        // The ping route: the first segment only, nothing after it looked at.
        Case{"GET", "/ping", {}, {}, 200, approved, false},
        Case{"GET", "/ping/", {}, {}, 200, approved, false},
        Case{"GET", "/ping/anything/else", {}, {}, 200, approved, false},
        Case{"GET", "/ping?x=1", {}, {}, 200, approved, false},
        Case{"GET", "http://127.0.0.1:47890/ping?x=1", {}, {}, 200, approved, false},
        Case{"GET", "ping", {}, {}, 200, approved, false},
        // No decoding, no normalising, no case folding.
        Case{"GET", "/pingx", {}, {}, 405, not_allowed, false},
        Case{"GET", "/Ping", {}, {}, 405, not_allowed, false},
        Case{"GET", "/p%69ng", {}, {}, 405, not_allowed, false},
        Case{"GET", "//ping", {}, {}, 405, not_allowed, false},
        Case{"GET", "/", {}, {}, 405, not_allowed, false},
        Case{"GET", "/unknown", {}, {}, 405, not_allowed, false},
        Case{"GET", "/?/ping", {}, {}, 405, not_allowed, false},
        Case{"GET", "http://127.0.0.1:47890", {}, {}, 405, not_allowed, false},
        Case{"GET", "http://127.0.0.1:47890?/ping", {}, {}, 405, not_allowed, false},
        // Methods are exact tokens.
        Case{"POST", "/ping", {}, {}, 405, not_allowed, false},
        Case{"HEAD", "/ping", {}, {}, 405, not_allowed, false},
        Case{"OPTIONS", "/ping", {}, {}, 405, not_allowed, false},
        Case{"get", "/ping", {}, {}, 405, not_allowed, false},
        Case{"GET", "/start", {}, {}, 405, not_allowed, false},
        Case{"GET", "/stop", {}, {}, 405, not_allowed, false},
        Case{"POST", "/", {}, {"{}"}, 405, not_allowed, false},
        Case{"PUT", "/start", {}, {"{}"}, 405, not_allowed, false},
        Case{"DELETE", "/stop", {}, {}, 405, not_allowed, false},
        Case{"post", "/stop", {}, {}, 405, not_allowed, false},
        // The stop route never reads the body, whatever its content type.
        Case{"POST", "/stop", {}, {}, 200, "", false},
        Case{"POST", "/stop", "text/plain", {"anything"}, 200, "", false},
        Case{"POST", "/stop/now", {}, {"{}"}, 200, "", false},
        Case{"POST", "http://localhost/stop", {}, {}, 200, "", false},
        // The start route: content type before the body, then the record.
        Case{"POST", "/start", "text/plain", {"{}"}, 415, unsupported, false},
        Case{"POST", "/start", {}, {"{}"}, 400,
             "Request body deserialize error: missing field `path` at line 1 column 2", true},
        Case{"POST", "/start", {}, {}, 400,
             "Request body deserialize error: EOF while parsing a value at line 1 column 0", true},
        Case{"POST", "/start/stop", {}, {"{", "}"}, 400,
             "Request body deserialize error: missing field `path` at line 1 column 2", true},
        Case{"POST", "/start", "application/json", {missing_file_record}, 200, mismatch, true},
        Case{"POST", "/start/x", {}, {missing_file_record.substr(0, 9), missing_file_record.substr(9)}, 200,
             mismatch, true}));

TEST(RouteTableBodyFailure, IsReportedWithTheServersErrorText) {
  const Case c{"POST", "/start", {}, {R"({"path":)"}, 0, "", true};
  const auto [reply, reads] = answer(c, "connection closed before the end of the body");
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.body, "Request body read error: connection closed before the end of the body");
}

}  // namespace
}  // namespace norvexa::http_test
