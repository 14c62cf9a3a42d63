/*
 * Checks the form of one JSON value without building anything, walking nested arrays and objects
 * in a loop. skip_json_value alternates two steps. skip_value_start passes a scalar or an empty
 * container, or opens a container by pushing its kind onto a BracketStack, and for an object also
 * passes its first key and colon. skip_value_end then consumes closing brackets until a comma
 * announces another element or the stack empties. For [1,{"a":2}] the turns are: open [, pass 1,
 * comma, open { with key a, pass 2, close }, close ].
 */
#include "service/hub/json_skip.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "service/hub/json_string.hpp"
#include "service/hub/value_description.hpp"

namespace norvexa::hub::detail {
namespace {

// One bit per open bracket (set for an object). The first thousand levels need no heap.
class BracketStack {
 public:
  bool empty() const noexcept { return depth_ == 0; }

  // Level depth_-1 is the innermost bracket; e.g. depth 70 reads bit 5 of word 1. Must not be
  // called when empty.
  bool top_is_object() const noexcept {
    const std::size_t level = depth_ - 1;
    return (word(level / bits) >> (level % bits)) & 1u;
  }

  void push(bool object) {
    const std::size_t index = depth_ / bits;
    // spill_ grows by one word only when depth_ first enters a word past the inline ones, e.g. the
    // push at depth 1024; words kept from earlier, deeper nesting are reused.
    if (index >= inline_words && index - inline_words == spill_.size()) spill_.push_back(0);
    std::uint64_t& target = word(index);
    const std::uint64_t mask = std::uint64_t{1} << (depth_ % bits);
    // The bit is written both ways because pop leaves stale bits behind for the next push at that
    // level.
    target = object ? (target | mask) : (target & ~mask);
    ++depth_;
  }

  void pop() noexcept { --depth_; }

 private:
  static constexpr std::size_t bits = 64;
  // Sixteen 64-bit words hold 1024 levels without touching spill_.
  static constexpr std::size_t inline_words = 16;

  std::uint64_t word(std::size_t index) const noexcept {
    return index < inline_words ? inline_[index] : spill_[index - inline_words];
  }
  std::uint64_t& word(std::size_t index) noexcept {
    return index < inline_words ? inline_[index] : spill_[index - inline_words];
  }

  std::array<std::uint64_t, inline_words> inline_{};
  std::vector<std::uint64_t> spill_;
  std::size_t depth_ = 0;
};

void skip_digits(JsonCursor& cursor) noexcept {
  while (!cursor.at_end() && is_digit(cursor.peek())) cursor.advance();
}

// Only the form counts here; a number too large for a double passes.
JsonStatus skip_number(JsonCursor& cursor) {
  if (cursor.peek() == '-') cursor.advance();
  if (cursor.at_end()) return cursor.error_here(json_text::invalid_number);
  const unsigned char first = cursor.peek();
  cursor.advance();
  // A leading zero must stand alone: for "01" the error offset falls just past the "1".
  if (first == '0') {
    if (!cursor.at_end() && is_digit(cursor.peek())) return cursor.error_at_peek(json_text::invalid_number);
  } else if (is_digit(first)) {
    skip_digits(cursor);
  } else {
    return cursor.error_here(json_text::invalid_number);
  }
  // A point needs at least one digit after it, so "1." and "1.e5" fail.
  if (!cursor.at_end() && cursor.peek() == '.') {
    cursor.advance();
    if (cursor.at_end() || !is_digit(cursor.peek())) return cursor.error_at_peek(json_text::invalid_number);
    skip_digits(cursor);
  }
  if (!cursor.at_end() && (cursor.peek() == 'e' || cursor.peek() == 'E')) {
    cursor.advance();
    // The exponent takes an optional sign and then at least one digit; "1e" fails at the end.
    if (!cursor.at_end() && (cursor.peek() == '+' || cursor.peek() == '-')) cursor.advance();
    if (cursor.at_end()) return cursor.error_here(json_text::invalid_number);
    const unsigned char digit = cursor.peek();
    cursor.advance();
    if (!is_digit(digit)) return cursor.error_here(json_text::invalid_number);
    skip_digits(cursor);
  }
  return std::nullopt;
}

// A member's key and colon, up to where its value starts.
JsonStatus skip_member_key(JsonCursor& cursor) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_object);
  // This is also reached after a comma, so {"a":1,} fails here with key_not_string rather than a
  // trailing-comma text.
  if (cursor.peek() != '"') return cursor.error_at_peek(json_text::key_not_string);
  cursor.advance();
  if (auto error = skip_json_string(cursor)) return error;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_object);
  if (cursor.peek() != ':') return cursor.error_at_peek(json_text::expected_colon);
  cursor.advance();
  return std::nullopt;
}

// container means a non-empty array or object was opened and its first element comes next;
// empty_container goes on to skip_value_end just like none.
enum class Opened { none, container, empty_container };

// Passes over a scalar, or opens an array or object (with its first key) whose elements the
// caller then walks.
JsonStatus skip_value_start(JsonCursor& cursor, BracketStack& open, Opened& opened) {
  opened = Opened::none;
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
  const unsigned char first = cursor.peek();
  switch (first) {
    case '"': cursor.advance(); return skip_json_string(cursor);
    case 'n': cursor.advance(); return check_literal_rest(cursor, "ull");
    case 't': cursor.advance(); return check_literal_rest(cursor, "rue");
    case 'f': cursor.advance(); return check_literal_rest(cursor, "alse");
    case '[':
    case '{': {
      const bool object = first == '{';
      cursor.advance();
      cursor.skip_whitespace();
      if (cursor.at_end()) return cursor.error_at_peek(object ? json_text::eof_object : json_text::eof_list);
      // Empty containers are never pushed, so the stack holds only brackets still awaiting
      // elements.
      if (cursor.peek() == (object ? '}' : ']')) {
        cursor.advance();
        opened = Opened::empty_container;
        return std::nullopt;
      }
      open.push(object);
      opened = Opened::container;
      return object ? skip_member_key(cursor) : std::nullopt;
    }
    default: break;
  }
  // Numbers are told apart after the switch because they can start with a minus or any digit.
  if (first == '-' || is_digit(first)) return skip_number(cursor);
  return cursor.error_at_peek(json_text::expected_value);
}

// After a value: closes the brackets it completes. `more` tells whether another element
// or member follows (its key already passed).
JsonStatus skip_value_end(JsonCursor& cursor, BracketStack& open, bool& more) {
  more = false;
  // Each pass looks at the innermost bracket; for [[1]] after the 1, two passes pop both and the
  // loop ends with more false.
  while (!open.empty()) {
    const bool object = open.top_is_object();
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.error_at_peek(object ? json_text::eof_object : json_text::eof_list);
    const unsigned char byte = cursor.peek();
    if (byte == ',') {
      cursor.advance();
      more = true;
      return object ? skip_member_key(cursor) : std::nullopt;
    }
    if (byte != (object ? '}' : ']')) {
      return cursor.error_at_peek(object ? json_text::expected_object_comma : json_text::expected_list_comma);
    }
    cursor.advance();
    open.pop();
  }
  return std::nullopt;
}

}  // namespace

JsonStatus skip_json_value(JsonCursor& cursor) {
  BracketStack open;
  for (;;) {
    Opened opened = Opened::none;
    if (auto error = skip_value_start(cursor, open, opened)) return error;
    if (opened == Opened::container) continue;
    bool more = false;
    if (auto error = skip_value_end(cursor, open, more)) return error;
    if (!more) return std::nullopt;
  }
}

}  // namespace norvexa::hub::detail
