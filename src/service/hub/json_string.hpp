#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "service/hub/json_cursor.hpp"

namespace norvexa::hub::detail {

// Reads a string whose opening quote has been consumed: escapes resolved, surrogate pairs
// joined, the result checked to be UTF-8. The closing quote is consumed.
JsonStatus read_json_string(JsonCursor& cursor, std::string& out);

// Passes over a string whose opening quote has been consumed, checking only its escapes and
// control bytes; nothing is copied.
JsonStatus skip_json_string(JsonCursor& cursor);

// The length of the leading run holding no quote, backslash or byte below 0x20.
std::size_t plain_string_run(const char* bytes, std::size_t size) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace norvexa::hub::detail
