// Unknown members are skipped without recursion, so nesting depth is bounded by the body
// only; these depths would overflow the call stack of a recursive reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start_request/decode_outcome.hpp"

namespace norvexa::hub::testing {
namespace {

constexpr std::size_t depth = 1'000'000;

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

std::string with_unknown(const std::string& member) {
  return R"({"path":"a","x":)" + member + R"(,"arg":"b"})";
}

std::string unclosed(const std::string& member) { return R"({"path":"a","x":)" + member; }

std::string at_end_of(const std::string& body, std::string_view text) {
  return std::string(text) + " at line 1 column " + std::to_string(body.size());
}

TEST(StartParamsDecoding, DeeplyNestedUnknownMembers) {
  const std::string arrays = repeated("[", depth) + repeated("]", depth);
  const std::string objects = repeated(R"({"k":)", depth) + "1" + repeated("}", depth);
  const std::string mixed = repeated(R"([{"k":[)", depth / 3) + repeated("]}]", depth / 3);
  for (const auto* member : {&arrays, &objects, &mixed}) {
    expect_decodes_to(with_unknown(*member), StartParams{"a", "b"});
  }

  const std::string open_arrays = unclosed(repeated("[", depth));
  const std::string open_objects = unclosed(repeated(R"({"k":)", depth) + "1");
  const std::string almost_closed = unclosed(repeated("[", depth) + repeated("]", depth - 1));
  const std::string wrong_closer = unclosed(repeated("[", depth) + "}");
  const std::vector<DecodeCase> errors = {
      {"unclosed arrays", open_arrays, at_end_of(open_arrays, "EOF while parsing a list")},
      {"unclosed objects", open_objects, at_end_of(open_objects, "EOF while parsing an object")},
      {"one bracket short", almost_closed, at_end_of(almost_closed, "EOF while parsing a list")},
      {"wrong closer at the bottom", wrong_closer, at_end_of(wrong_closer, "expected value")},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(c.body, c.expected);
  }
}

}  // namespace
}  // namespace norvexa::hub::testing
