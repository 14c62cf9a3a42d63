// How a number given where a text belongs is described in the refusal message: integers
// that fit in 64 bits as they are, everything else as the shortest round-trip double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start_request/decode_outcome.hpp"

namespace norvexa::hub::testing {
namespace {

TEST(StartParamsDecoding, NumberDescriptions) {
  struct Case {
    std::string number;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"0", "integer `0`"},
      {"1.5", "floating point `1.5`"},
      {"100.0", "floating point `100.0`"},
      {"1E+2", "floating point `100.0`"},
      {"1e20", "floating point `1e20`"},
      {"0.00001", "floating point `0.00001`"},
      {"0.000001", "floating point `1e-6`"},
      {"0.1", "floating point `0.1`"},
      {"123.456e1", "floating point `1234.56`"},
      {"-2.5e-3", "floating point `-0.0025`"},
      {"1234567890123456.0", "floating point `1234567890123456.0`"},
      {"12345678901234567.0", "floating point `1.2345678901234568e16`"},
      {"1e16", "floating point `1e16`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"-9223372036854775809", "floating point `-9.223372036854776e18`"},
      {"-1", "integer `-1`"},
      {"-0", "floating point `-0.0`"},
      {"0.0", "floating point `0.0`"},
      {"5e-324", "floating point `5e-324`"},
      {"1e-400", "floating point `0.0`"},
      {"-1e-400", "floating point `-0.0`"},
      {"2.4e-324", "floating point `0.0`"},
      {"0e999999", "floating point `0.0`"},
      {"1e0000000000000000000001", "floating point `10.0`"},
      {"1.7976931348623157e308", "floating point `1.7976931348623157e308`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // The number sits right after "[", so its end is at column 1 + its length.
    expect_decodes_to("[" + c.number + ",\"b\"]", "invalid type: " + c.description + ", expected a string at line 1 column " +
                                                      std::to_string(1 + c.number.size()));
  }
}

}  // namespace
}  // namespace norvexa::hub::testing
