#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "service/hub/path_segment.hpp"
#include "service/hub/protocol_detect.hpp"

namespace norvexa::http_test {
namespace {

using namespace hub;

struct PathCase {
  std::string target;
  std::optional<std::string> path;
};

class RequestPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(RequestPathTest, KeepsTheBytesAndDropsTheQuery) {
  const auto path = request_path(GetParam().target);
  ASSERT_EQ(path.has_value(), GetParam().path.has_value());
  if (path) {
    EXPECT_EQ(*path, *GetParam().path);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RequestPathTest,
                         testing::Values(PathCase{"/ping", "/ping"}, PathCase{"/ping?x=1", "/ping"},
                                         PathCase{"/a/../p%69ng//", "/a/../p%69ng//"},
                                         PathCase{"http://host:1/stop/now?q", "/stop/now"},
                                         PathCase{"HTTP://host/ping", "/ping"}, PathCase{"http://host", {}},
                                         PathCase{"http://host?/ping", {}}, PathCase{"?x", {}},
                                         PathCase{"", {}}, PathCase{"ping", "ping"}, PathCase{"*", "*"}));

struct SegmentCase {
  std::string path;
  std::size_t position;
  std::string segment;
  std::optional<std::size_t> next;
};

class SegmentTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentTest, ComparesOneWholeSegment) {
  EXPECT_EQ(match_segment(GetParam().path, GetParam().position, GetParam().segment), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentTest,
                         testing::Values(SegmentCase{"/ping", 1, "ping", 5}, SegmentCase{"/ping/", 1, "ping", 6},
                                         SegmentCase{"/ping/x/y", 1, "ping", 6}, SegmentCase{"ping", 0, "ping", 4},
                                         SegmentCase{"/start/stop", 7, "stop", 11},
                                         SegmentCase{"/start/stop", 1, "stop", {}},
                                         SegmentCase{"/pingx", 1, "ping", {}}, SegmentCase{"/pin", 1, "ping", {}},
                                         SegmentCase{"/Ping", 1, "ping", {}}, SegmentCase{"//ping", 1, "ping", {}},
                                         SegmentCase{"/", 1, "ping", {}}, SegmentCase{"/ping", 9, "ping", {}}));

struct PrefaceCase {
  std::string bytes;
  PrefaceMatch match;
};

class PrefaceTest : public testing::TestWithParam<PrefaceCase> {};

TEST_P(PrefaceTest, DecidesAtTheFirstDifferentByte) { EXPECT_EQ(match_http2_preface(GetParam().bytes), GetParam().match); }

const std::string preface(http2_client_preface);

INSTANTIATE_TEST_SUITE_P(
    Prefaces, PrefaceTest,
    testing::Values(PrefaceCase{"", PrefaceMatch::partial}, PrefaceCase{"P", PrefaceMatch::partial},
                    PrefaceCase{preface.substr(0, 23), PrefaceMatch::partial},
                    PrefaceCase{preface, PrefaceMatch::complete},
                    PrefaceCase{preface + "\x00\x00\x00\x04", PrefaceMatch::complete},
                    PrefaceCase{"POST /stop HTTP/1.0\r\n\r\n", PrefaceMatch::mismatch},
                    PrefaceCase{"G", PrefaceMatch::mismatch}, PrefaceCase{"PRI /ping HTTP/1.1", PrefaceMatch::mismatch},
                    PrefaceCase{preface.substr(0, 23) + "x", PrefaceMatch::mismatch}));

}  // namespace
}  // namespace norvexa::http_test
