#pragma once

#include <string>
#include <string_view>

namespace norvexa::service {

// `text` (UTF-8) between double quotes, as error messages show it: quotes and backslashes
// escaped, NUL, tab, CR and LF as \0 \t \r \n, other non-printable characters as \u{hex},
// printable characters (non-ASCII ones too) as they are. Bytes that are not UTF-8 show as U+FFFD.
std::string quoted_text(std::string_view text);

// Whether a Unicode scalar value stands as itself in a quoted text.
bool is_printable(char32_t c);

}  // namespace norvexa::service
