// Which content-type values let a start request body be decoded as JSON.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "service/hub/start_request.hpp"

namespace norvexa::hub {
namespace {

TEST(ContentTypeRule, AcceptsJsonAndNoHeader) {
  const std::vector<std::optional<std::string_view>> accepted = {
      std::nullopt,
      "application/json",
      "Application/JSON",
      "application/json; charset=utf-8",
      "application/json;",
      "application/json+x",
      "application/json; ",
      "application/json;charset=utf-8",
      "application/json; charset=\"utf-8\"",
      "application/json; a=\"x y\"  ; b=c",
      "application/json; a=\"\"\"",
      "application/json;  a=b;c=d; ",
      "application/json+",
      "APPLICATION/Json+Anything",
  };
  for (const auto& value : accepted) {
    SCOPED_TRACE(value.value_or("(no header)"));
    EXPECT_TRUE(is_json_content_type(value));
  }
}

TEST(ContentTypeRule, RefusesEverythingElse) {
  const std::vector<std::string_view> refused = {
      "application/vnd.api+json",
      "application/json+a+b",
      "application/json ; charset=utf-8",
      "application/json; charset",
      "text/json",
      "text/plain",
      "*/*",
      "",
      "application/+json",
      "application/json\t",
      "application/json; charset=utf-8 ",
      "application/json; charset=",
      "application/json; =utf-8",
      "application/json; a=\"\"",
      "application/json; a=\"x",
      "application/json; a=\"x\"y",
      "application/json; a=\"\tx\"",
      "application/json;;",
      "application/json; a=b c",
      "application/",
      "/json",
      "application json",
      "application/js\xc3\xb6n",
      "application/json\x7f",
  };
  for (const auto value : refused) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(is_json_content_type(value));
  }
}

}  // namespace
}  // namespace norvexa::hub
