#pragma once

#include <string>
#include <variant>

#include "service/hub/start_params.hpp"

namespace norvexa::hub::testing {

// What a body should decode to: the record, or the exact refusal message.
using Outcome = std::variant<StartParams, std::string>;

struct DecodeCase {
  const char* name;
  std::string body;
  Outcome expected;
};

// Decodes `body` and checks the outcome with gtest expectations.
void expect_decodes_to(const std::string& body, const Outcome& expected);

}  // namespace norvexa::hub::testing
