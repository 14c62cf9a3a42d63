#include "start_request/decode_outcome.hpp"

#include <gtest/gtest.h>

#include "service/hub/start_request.hpp"

namespace norvexa::hub::testing {

void expect_decodes_to(const std::string& body, const Outcome& expected) {
  const auto result = decode_start_params_json(body);
  if (const auto* params = std::get_if<StartParams>(&expected)) {
    const auto* decoded = std::get_if<StartParams>(&result);
    ASSERT_NE(decoded, nullptr) << "refused: " << std::get<BodyDecodeRefusal>(result).message;
    EXPECT_EQ(decoded->path, params->path);
    EXPECT_EQ(decoded->arg, params->arg);
  } else {
    const auto* refusal = std::get_if<BodyDecodeRefusal>(&result);
    ASSERT_NE(refusal, nullptr) << "accepted a body that should be refused";
    EXPECT_EQ(refusal->message, std::get<std::string>(expected));
  }
}

}  // namespace norvexa::hub::testing
