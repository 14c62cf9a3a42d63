#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvexa::hub::detail {

// The texts a start request body can be refused with; clients see them verbatim.
namespace json_text {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_not_string = "key must be a string";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
}  // namespace json_text

// A decoding error and the byte offset its line and column are computed from.
struct JsonError {
  std::string text;
  std::size_t offset = 0;
};

// Empty on success. Errors are rare, so the success path carries no string.
using JsonStatus = std::optional<JsonError>;

// A read position over the whole body. Every decoding step moves it forward only.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view input) noexcept : data_(input.data()), size_(input.size()) {}

  bool at_end() const noexcept { return index_ >= size_; }
  // Only valid when not at_end().
  unsigned char peek() const noexcept { return static_cast<unsigned char>(data_[index_]); }
  void advance(std::size_t count = 1) noexcept { index_ += count; }
  void move_to_end() noexcept { index_ = size_; }
  std::size_t index() const noexcept { return index_; }
  std::size_t remaining() const noexcept { return size_ - index_; }
  const char* here() const noexcept { return data_ + index_; }

  void skip_whitespace() noexcept {
    while (index_ < size_) {
      const char byte = data_[index_];
      if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t') return;
      ++index_;
    }
  }

  // An error located after whatever has been consumed.
  JsonError error_here(std::string_view text) const { return {std::string(text), index_}; }
  // An error located just past the byte being looked at (or at the end).
  JsonError error_at_peek(std::string_view text) const {
    return {std::string(text), std::min(index_ + 1, size_)};
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t index_ = 0;
};

inline bool is_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }

}  // namespace norvexa::hub::detail
