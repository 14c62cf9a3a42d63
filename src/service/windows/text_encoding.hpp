#pragma once

#include <string>
#include <string_view>

namespace norvexa::service {

// Decodes one Unicode scalar value at the front of `text` (UTF-8) and drops it; a malformed
// sequence yields U+FFFD and drops one byte.
char32_t take_utf8_scalar(std::string_view& text);

// Appends `c` as UTF-8; surrogate code points are written in the same three-byte form,
// which keeps an unpaired surrogate from UTF-16 instead of losing it.
void append_utf8(std::string& out, char32_t c);

// `text` (UTF-8) as UTF-16, without a terminator.
std::u16string utf16_from_utf8(std::string_view text);

// A NUL-terminated UTF-16 text as UTF-8, without loss: unpaired surrogates survive.
std::string utf8_from_utf16(const char16_t* text);

}  // namespace norvexa::service
