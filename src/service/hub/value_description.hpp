#pragma once

#include <string>
#include <string_view>

#include "service/hub/json_cursor.hpp"

namespace norvexa::hub::detail {

// Reads the value that starts at the cursor and describes it for an "invalid type"
// message: "null", "boolean `true`", "integer `1`", "string \"x\"", "sequence", "map".
// Arrays and objects are described by their first byte, which is left unconsumed.
JsonStatus describe_value(JsonCursor& cursor, std::string& description);

// Checks the rest of a literal (its first byte consumed), consuming byte by byte.
JsonStatus check_literal_rest(JsonCursor& cursor, std::string_view rest);

// A UTF-8 text between double quotes with quotes, backslashes and unprintable characters
// escaped, as it appears in a description.
std::string quoted_for_description(std::string_view text);

}  // namespace norvexa::hub::detail
