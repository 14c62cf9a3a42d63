#pragma once

#include <cstddef>
#include <string>

#include "service/hub/json_cursor.hpp"

namespace norvexa::hub::detail {

// Reads a number that begins at `start` (its "-", if any, already consumed) and describes it
// as "integer `{n}`" or "floating point `{x}`".
JsonStatus describe_number(JsonCursor& cursor, std::size_t start, std::string& description);

// The shortest decimal that reads back as `value`, laid out as plain digits up to sixteen
// integer digits ("100.0", "1.5", "0.00001") and in exponent form beyond ("1e20").
std::string shortest_double_text(double value);

}  // namespace norvexa::hub::detail
