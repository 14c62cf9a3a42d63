/*
 * Converts between UTF-8 and UTF-16 one code point at a time. take_utf8_scalar is the reader
 * behind utf16_from_utf8, and append_utf8 is the writer behind utf8_from_utf16. Malformed UTF-8
 * becomes U+FFFD, while lone UTF-16 surrogates are kept as three-byte sequences.
 */
#include "service/windows/text_encoding.hpp"

namespace norvexa::service {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char32_t take_utf8_scalar(std::string_view& text) {
  // text[0] is read unconditionally, so the view must not be empty; the callers shown loop on
  // !text.empty().
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  }
  bool valid = length != 0 && text.size() >= length;
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = (byte(i) & 0xC0) == 0x80;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800. On any failure only
  // the lead byte is dropped, and the next byte is tried as a new lead.
  if (!valid || value < minimum || value > 0x10FFFF || is_high_surrogate(value) || is_low_surrogate(value)) {
    text.remove_prefix(1);
    return replacement_character;
  }
  text.remove_prefix(length);
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const char32_t c = take_utf8_scalar(text);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string utf8_from_utf16(const char16_t* text) {
  std::string out;
  for (; *text != u'\0'; ++text) {
    const char32_t unit = *text;
    // text[1] is read only after a high surrogate. At worst it is the terminator, which fails
    // is_low_surrogate.
    if (is_high_surrogate(unit) && is_low_surrogate(text[1])) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00));
      ++text;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace norvexa::service
