// The start route's body handling end to end over an in-memory body: content-type rule,
// collection of the chunks (and its limits and failures), then decoding.
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "service/hub/start_request.hpp"

namespace norvexa::hub {
namespace {

// Hands out the given chunks one read at a time, then ends or fails; counts the reads.
class ScriptedBody : public BodySource {
 public:
  explicit ScriptedBody(std::vector<std::string> chunks, std::optional<std::string> failure = std::nullopt)
      : chunks_(std::move(chunks)), failure_(std::move(failure)) {}

  boost::asio::awaitable<BodyRead> read_into(std::string& out) override {
    ++reads_;
    if (next_ < chunks_.size()) {
      out += chunks_[next_++];
      co_return BodyRead{BodyRead::Status::more, {}};
    }
    if (failure_) co_return BodyRead{BodyRead::Status::failed, *failure_};
    co_return BodyRead{BodyRead::Status::end, {}};
  }

  int reads() const { return reads_; }

 private:
  std::vector<std::string> chunks_;
  std::optional<std::string> failure_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

std::variant<StartParams, Refusal> run_decode(std::optional<std::string_view> content_type, BodySource& body,
                                               std::size_t limit = max_start_body_bytes) {
  boost::asio::io_context context;
  std::optional<std::variant<StartParams, Refusal>> outcome;
  boost::asio::co_spawn(context, decode_start_params(content_type, body, limit),
                        [&](std::exception_ptr error, std::variant<StartParams, Refusal> result) {
                          if (error) std::rethrow_exception(error);
                          outcome = std::move(result);
                        });
  context.run();
  if (!outcome) throw std::runtime_error("the decoding never finished");
  return std::move(*outcome);
}

template <typename Refusal_>
const Refusal_* refusal_of(const std::variant<StartParams, Refusal>& outcome) {
  const auto* refusal = std::get_if<Refusal>(&outcome);
  return refusal == nullptr ? nullptr : std::get_if<Refusal_>(refusal);
}

TEST(StartBodyCollection, JoinsChunksSplitAnywhere) {
  // Splits fall inside an escape, inside a multi-byte character and between key and colon.
  ScriptedBody body({"", "{\"pa", "th\"", ":\"C:\\\\T\\u00", "e9\xe2", "\x82\xac\",\"arg\":\"x y\"}", "", "\r\n"});
  const auto outcome = run_decode("application/json", body);
  const auto* params = std::get_if<StartParams>(&outcome);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(*params, (StartParams{"C:\\T\xc3\xa9\xe2\x82\xac", "x y"}));
  EXPECT_EQ(body.reads(), 9);
}

TEST(StartBodyCollection, DecodeErrorIsLocatedInTheWholeBody) {
  ScriptedBody body({"{\"path\":\"a\",", "\n \"arg\":", "7}"});
  const auto outcome = run_decode(std::nullopt, body);
  const auto* refusal = refusal_of<BodyDecodeRefusal>(outcome);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->message, "invalid type: integer `7`, expected a string at line 2 column 8");
}

TEST(StartBodyCollection, StreamFailureGivesTheServersError) {
  ScriptedBody body({"{\"path\":", "\"a\""}, "connection closed before message completed");
  const auto outcome = run_decode("application/json", body);
  const auto* refusal = refusal_of<BodyReadRefusal>(outcome);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->error_text, "connection closed before message completed");
  EXPECT_EQ(body.reads(), 3);
}

TEST(StartBodyCollection, StopsReadingBeyondTheLimit) {
  ScriptedBody over({"[\"abcdef\",", "\"ghi\", \"x\"]", "never read"});
  const auto outcome = run_decode("application/json", over, 16);
  const auto* refusal = refusal_of<BodyReadRefusal>(outcome);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->error_text, "body exceeds the limit of 16 bytes");
  EXPECT_EQ(over.reads(), 2);

  ScriptedBody exactly({"[\"abcdef\",", "\"ghi\"]"});
  const auto at_limit = run_decode("application/json", exactly, 16);
  EXPECT_NE(std::get_if<StartParams>(&at_limit), nullptr);
}

TEST(StartBodyCollection, RefusedContentTypeLeavesTheBodyUnread) {
  ScriptedBody body({R"({"path":"a","arg":"b"})"});
  const auto outcome = run_decode("text/plain", body);
  EXPECT_NE(refusal_of<UnsupportedContentTypeRefusal>(outcome), nullptr);
  EXPECT_EQ(body.reads(), 0);
}

TEST(StartBodyCollection, BodiesOfSeveralMegabytesAreAccepted) {
  const std::string long_path(6 * 1024 * 1024, 'p');
  std::vector<std::string> chunks = {"{\"path\":\""};
  for (std::size_t at = 0; at < long_path.size(); at += 65536) chunks.push_back(long_path.substr(at, 65536));
  chunks.push_back("\",\"arg\":\"b\"}");
  ScriptedBody body(std::move(chunks));
  const auto outcome = run_decode("application/json", body);
  const auto* params = std::get_if<StartParams>(&outcome);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->path, long_path);
}

}  // namespace
}  // namespace norvexa::hub
