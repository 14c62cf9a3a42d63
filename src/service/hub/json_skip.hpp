#pragma once

#include "service/hub/json_cursor.hpp"

namespace norvexa::hub::detail {

// Passes over one JSON value of any kind and depth, checking its form only. Open brackets
// are kept in a list of their own instead of on the call stack, so a body can nest as deep
// as its length allows.
JsonStatus skip_json_value(JsonCursor& cursor);

}  // namespace norvexa::hub::detail
