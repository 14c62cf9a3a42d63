/*
 * Describes a JSON value for type-error messages, as in "null", "boolean `true`", "sequence",
 * "map", a quoted string or a number. describe_value dispatches on the first byte. Literals are
 * checked byte by byte with check_literal_rest, strings are read and re-quoted with
 * quoted_for_description, and numbers go to describe_number. Arrays and objects are only named,
 * and their bracket is not consumed.
 */
#include "service/hub/value_description.hpp"

#include <cstdint>

#include "service/hub/json_string.hpp"
#include "service/hub/number_description.hpp"

namespace norvexa::hub::detail {
namespace {

JsonStatus describe_literal(JsonCursor& cursor, std::string_view literal,
                            std::string_view description_text, std::string& description) {
  // The switch has already matched the first letter, so only the rest is checked.
  cursor.advance();
  if (auto error = check_literal_rest(cursor, literal.substr(1))) return error;
  description = description_text;
  return std::nullopt;
}

// Controls, invisible format characters and private-use characters would be lost or
// misleading in a message, so they are spelled out.
bool is_printable(std::uint32_t code_point) noexcept {
  // C0 controls, then DEL through the C1 controls.
  if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return false;
  // These are the soft hyphen and the byte-order mark.
  if (code_point == 0xAD || code_point == 0xFEFF) return false;
  // This range covers the zero-width characters and the left-to-right and right-to-left marks.
  if (code_point >= 0x200B && code_point <= 0x200F) return false;
  if (code_point >= 0x2028 && code_point <= 0x202E) return false;
  if (code_point >= 0x2060 && code_point <= 0x206F) return false;
  if (code_point >= 0xE000 && code_point <= 0xF8FF) return false;
  if (code_point >= 0xFFF0 && code_point <= 0xFFFF) return false;
  // Everything from U+F0000 up, the supplementary private-use planes, is escaped too.
  return code_point < 0xF0000;
}

// The text is known to be valid UTF-8.
std::uint32_t decode_utf8(std::string_view text, std::size_t& index) noexcept {
  const auto lead = static_cast<unsigned char>(text[index]);
  // For "é", lead 0xC3 gives length 2. The lead masked with 0x1F is 3, and (3 << 6) | (0xA9 &
  // 0x3F) gives 0xE9.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  static constexpr std::uint32_t lead_bits[] = {0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t code_point = lead & lead_bits[length - 1];
  for (std::size_t follower = 1; follower < length; ++follower) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[index + follower]) & 0x3Fu);
  }
  index += length;
  return code_point;
}

void append_hex_escape(std::string& out, std::uint32_t code_point) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = hex_digits[code_point & 0xF];
    code_point >>= 4;
  } while (code_point != 0);
  out += "\\u{";
  while (count > 0) out.push_back(digits[--count]);
  out.push_back('}');
}

}  // namespace

JsonStatus check_literal_rest(JsonCursor& cursor, std::string_view rest) {
  for (const char expected : rest) {
    if (cursor.at_end()) return cursor.error_here(json_text::eof_value);
    const unsigned char byte = cursor.peek();
    cursor.advance();
    // The byte is consumed before the comparison, so the error is taken after the byte that
    // differed.
    if (byte != static_cast<unsigned char>(expected)) return cursor.error_here(json_text::expected_ident);
  }
  return std::nullopt;
}

JsonStatus describe_value(JsonCursor& cursor, std::string& description) {
  const unsigned char first = cursor.peek();
  switch (first) {
    case 'n': return describe_literal(cursor, "null", "null", description);
    case 't': return describe_literal(cursor, "true", "boolean `true`", description);
    case 'f': return describe_literal(cursor, "false", "boolean `false`", description);
    // Only the bracket is looked at; the cursor does not move.
    case '[': description = "sequence"; return std::nullopt;
    case '{': description = "map"; return std::nullopt;
    case '"': {
      cursor.advance();
      std::string text;
      if (auto error = read_json_string(cursor, text)) return error;
      description = "string " + quoted_for_description(text);
      return std::nullopt;
    }
    default: break;
  }
  // The "-" is consumed here, but start stays on it so describe_number sees the whole number text.
  if (first == '-' || is_digit(first)) {
    const std::size_t start = cursor.index();
    if (first == '-') cursor.advance();
    return describe_number(cursor, start, description);
  }
  // Any other first byte is an expected-value error at that byte.
  return cursor.error_at_peek(json_text::expected_value);
}

std::string quoted_for_description(std::string_view text) {
  std::string out = "\"";
  std::size_t index = 0;
  while (index < text.size()) {
    const std::size_t start = index;
    const std::uint32_t code_point = decode_utf8(text, index);
    // Quote, backslash, NUL, tab, CR and LF get short escapes. Any other code point keeps its
    // original bytes when printable and is hex-escaped otherwise.
    switch (code_point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (is_printable(code_point)) {
          out.append(text, start, index - start);
        } else {
          append_hex_escape(out, code_point);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace norvexa::hub::detail
