/*
 * Reads or checks the rest of a JSON string after its opening quote. Both paths jump over plain
 * runs found by plain_string_run, then act on the byte that stopped the run. A quote ends the
 * string, a backslash starts an escape, and anything else is a control-byte error.
 * read_json_string decodes escapes into out, joins surrogate pairs and validates the whole result
 * with is_valid_utf8; skip_json_string checks escape syntax only.
 */
#include "service/hub/json_string.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace norvexa::hub::detail {
namespace {

constexpr std::uint64_t byte_ones = 0x0101010101010101ULL;
constexpr std::uint64_t byte_highs = 0x8080808080808080ULL;

// High bit set in each byte of `word` that is zero; exact for the lowest such byte.
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept {
  // A borrow out of a true zero byte can also flag the byte above it, which is why only the lowest
  // hit is trusted.
  return (word - byte_ones) & ~word & byte_highs;
}

constexpr bool is_plain_byte(unsigned char byte) noexcept {
  return byte != '"' && byte != '\\' && byte >= 0x20;
}

int hex_value(char digit) noexcept {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A short \u escape runs into the end of the body, which is reported as such, before any
// of its digits are judged.
JsonStatus read_hex_escape(JsonCursor& cursor, unsigned& code_unit) {
  if (cursor.remaining() < 4) {
    cursor.move_to_end();
    return cursor.error_here(json_text::eof_string);
  }
  const char* digits = cursor.here();
  cursor.advance(4);
  unsigned value = 0;
  for (int position = 0; position < 4; ++position) {
    const int digit = hex_value(digits[position]);
    if (digit < 0) return cursor.error_here(json_text::invalid_escape);
    value = value * 16 + static_cast<unsigned>(digit);
  }
  code_unit = value;
  return std::nullopt;
}

// The only caller passes values up to U+10FFFF and never a lone surrogate; e.g. U+00E9 becomes C3
// A9.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Takes one byte of the string; the end of the body inside a string is its own error.
JsonStatus next_string_byte(JsonCursor& cursor, unsigned char& byte) {
  if (cursor.at_end()) return cursor.error_here(json_text::eof_string);
  byte = cursor.peek();
  cursor.advance();
  return std::nullopt;
}

JsonStatus read_unicode_escape(JsonCursor& cursor, std::string& out) {
  unsigned first = 0;
  if (auto error = read_hex_escape(cursor, first)) return error;
  if (first >= 0xDC00 && first <= 0xDFFF) return cursor.error_here(json_text::lone_surrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return std::nullopt;
  }
  unsigned char byte = 0;
  if (auto error = next_string_byte(cursor, byte)) return error;
  if (byte != '\\') return cursor.error_here(json_text::unexpected_end_of_hex);
  if (auto error = next_string_byte(cursor, byte)) return error;
  if (byte != 'u') return cursor.error_here(json_text::unexpected_end_of_hex);
  unsigned second = 0;
  if (auto error = read_hex_escape(cursor, second)) return error;
  if (second < 0xDC00 || second > 0xDFFF) return cursor.error_here(json_text::lone_surrogate);
  append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return std::nullopt;
}

// The escape's backslash has been consumed.
JsonStatus read_escape(JsonCursor& cursor, std::string& out) {
  unsigned char byte = 0;
  if (auto error = next_string_byte(cursor, byte)) return error;
  switch (byte) {
    case '"': out.push_back('"'); return std::nullopt;
    case '\\': out.push_back('\\'); return std::nullopt;
    case '/': out.push_back('/'); return std::nullopt;
    case 'b': out.push_back('\b'); return std::nullopt;
    case 'f': out.push_back('\f'); return std::nullopt;
    case 'n': out.push_back('\n'); return std::nullopt;
    case 'r': out.push_back('\r'); return std::nullopt;
    case 't': out.push_back('\t'); return std::nullopt;
    case 'u': return read_unicode_escape(cursor, out);
    default: return cursor.error_here(json_text::invalid_escape);
  }
}

JsonStatus check_escape(JsonCursor& cursor) {
  unsigned char byte = 0;
  if (auto error = next_string_byte(cursor, byte)) return error;
  switch (byte) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return std::nullopt;
    case 'u': {
      unsigned ignored = 0;
      return read_hex_escape(cursor, ignored);
    }
    default: return cursor.error_here(json_text::invalid_escape);
  }
}

}  // namespace

std::size_t plain_string_run(const char* bytes, std::size_t size) noexcept {
  std::size_t index = 0;
  // The word scan runs only on little-endian targets, where the lowest set bit of hits belongs to
  // the earliest byte; elsewhere the byte loop does all the work.
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: long strings are what bodies mostly hold.
    for (; index + 8 <= size; index += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + index, sizeof word);
      // XOR with a repeated quote or backslash turns that byte into zero for zero_bytes. The third
      // term flags bytes below 0x20, with ~word dropping bytes of 0x80 and above, which count as
      // plain.
      const std::uint64_t hits = zero_bytes(word ^ (byte_ones * '"')) |
                                 zero_bytes(word ^ (byte_ones * '\\')) |
                                 ((word - byte_ones * 0x20) & ~word & byte_highs);
      // e.g. a quote in the fourth byte sets bit 31, and 31 / 8 gives index 3.
      if (hits != 0) return index + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
    }
  }
  for (; index < size; ++index) {
    if (!is_plain_byte(static_cast<unsigned char>(bytes[index]))) return index;
  }
  return size;
}

JsonStatus read_json_string(JsonCursor& cursor, std::string& out) {
  out.clear();
  for (;;) {
    const std::size_t run = plain_string_run(cursor.here(), cursor.remaining());
    out.append(cursor.here(), run);
    cursor.advance(run);
    unsigned char byte = 0;
    if (auto error = next_string_byte(cursor, byte)) return error;
    if (byte == '"') break;
    // A run stops only at a quote, a backslash or a byte below 0x20, so this is the control-byte
    // case, reported just past that byte.
    if (byte != '\\') return cursor.error_here(json_text::control_character);
    if (auto error = read_escape(cursor, out)) return error;
  }
  // UTF-8 is checked once over the decoded text, so raw multibyte bytes are validated here; the
  // error offset is just past the closing quote.
  if (!is_valid_utf8(out)) return cursor.error_here(json_text::invalid_code_point);
  return std::nullopt;
}

JsonStatus skip_json_string(JsonCursor& cursor) {
  for (;;) {
    cursor.advance(plain_string_run(cursor.here(), cursor.remaining()));
    if (cursor.at_end()) return cursor.error_here(json_text::eof_string);
    const unsigned char byte = cursor.peek();
    // Unlike read_json_string, a control byte is reported at its own offset because it is peeked
    // before being consumed.
    if (byte < 0x20) return cursor.error_here(json_text::control_character);
    cursor.advance();
    if (byte == '"') return std::nullopt;
    if (auto error = check_escape(cursor)) return error;
  }
}

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t index = 0;
  while (index < size) {
    if (size - index >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + index, sizeof word);
      if ((word & byte_highs) == 0) {
        index += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[index];
    if (lead < 0x80) {
      ++index;
      continue;
    }
    // The allowed range of the second byte rules out overlong forms, surrogates and code
    // points beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes 0x80 to 0xC1 and 0xF5 upward never start a valid sequence; 0xC0 and 0xC1 could
    // only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      // e.g. ED A0 80 would encode U+D800 and fails, since A0 is above 0x9F.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is invalid.
    if (size - index < length) return false;
    if (bytes[index + 1] < low || bytes[index + 1] > high) return false;
    for (std::size_t follower = 2; follower < length; ++follower) {
      if ((bytes[index + follower] & 0xC0) != 0x80) return false;
    }
    index += length;
  }
  return true;
}

}  // namespace norvexa::hub::detail
