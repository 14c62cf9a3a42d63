#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/hub/refusal_reply.hpp"

namespace norvexa::http_test {
namespace {

using namespace hub;

// The refusals of the routes in the order they were tried, merged as the route table does.
GatheredRefusal gather(const std::vector<Refusal>& in_route_order) {
  GatheredRefusal gathered;
  for (const auto& refusal : in_route_order) gathered = merge_refusals(refusal, std::move(gathered));
  return gathered;
}

struct Case {
  const char* name;
  std::vector<Refusal> refusals;
  unsigned status;
  std::string body;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RefusalRankingTest : public testing::TestWithParam<Case> {};

TEST_P(RefusalRankingTest, ReportsTheRankedRefusal) {
  const Reply reply = refusal_reply(gather(GetParam().refusals));
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, GetParam().body);
}

const BodyReadRefusal read_a{"a"};
const BodyReadRefusal read_b{"b"};
const BodyDecodeRefusal decode_c{"c at line 1 column 1"};
constexpr auto method = MethodNotAllowedRefusal{};
constexpr auto not_found = NotFoundRefusal{};
constexpr auto content_type = UnsupportedContentTypeRefusal{};

INSTANTIATE_TEST_SUITE_P(
    Ranking, RefusalRankingTest,
    testing::Values(
        Case{"get_elsewhere", {not_found, method, method}, 405, "HTTP method not allowed"},
        Case{"post_elsewhere", {method, not_found, not_found}, 405, "HTTP method not allowed"},
        Case{"other_method", {method, method, method}, 405, "HTTP method not allowed"},
        Case{"content_type", {method, content_type, not_found}, 415, "The request's content-type is not supported"},
        Case{"body_read", {method, read_a, not_found}, 400, "Request body read error: a"},
        Case{"body_decode", {method, decode_c, not_found}, 400,
             "Request body deserialize error: c at line 1 column 1"},
        // Any refusal beats a method refusal, whichever came first.
        Case{"method_later", {read_a, method}, 400, "Request body read error: a"},
        Case{"method_earlier", {method, read_a}, 400, "Request body read error: a"},
        // Otherwise the higher status, then the later route.
        Case{"higher_status_earlier", {content_type, read_a}, 415, "The request's content-type is not supported"},
        Case{"higher_status_later", {read_a, content_type}, 415, "The request's content-type is not supported"},
        Case{"tie_goes_to_later", {read_a, read_b}, 400, "Request body read error: b"},
        Case{"tie_among_three", {read_a, decode_c, read_b}, 400, "Request body read error: b"},
        Case{"not_found_drops_out", {read_a, not_found, not_found}, 400, "Request body read error: a"}));

TEST(RefusalStatus, FollowsTheRefusalKind) {
  EXPECT_EQ(refusal_status(not_found), 404u);
  EXPECT_EQ(refusal_status(method), 405u);
  EXPECT_EQ(refusal_status(content_type), 415u);
  EXPECT_EQ(refusal_status(read_a), 400u);
  EXPECT_EQ(refusal_status(decode_c), 400u);
}

TEST(MergeRefusals, KeepsThePairInOrder) {
  const auto merged = merge_refusals(Refusal{read_b}, Refusal{read_a});
  const auto& pair = std::get<std::unique_ptr<RefusalPair>>(merged);
  EXPECT_EQ(std::get<BodyReadRefusal>(std::get<Refusal>(pair->later)).error_text, "b");
  EXPECT_EQ(std::get<BodyReadRefusal>(std::get<Refusal>(pair->earlier)).error_text, "a");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(merge_refusals(Refusal{not_found}, GatheredRefusal{})));
}

}  // namespace
}  // namespace norvexa::http_test
