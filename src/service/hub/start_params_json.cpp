/*
 * Decodes a start body into StartParams with a hand-written JSON reader over a JsonCursor.
 * read_record accepts two forms, followed only by whitespace. One is an object with fields path
 * and arg, where other keys are skipped and duplicates refused. The other is an array of exactly
 * two strings. Every helper returns a JsonStatus that is empty on success, and the first error
 * stops the read. decode_start_params_json converts that error's byte offset into a line and
 * column.
 */
#include <algorithm>
#include <string>

#include "service/hub/json_cursor.hpp"
#include "service/hub/json_skip.hpp"
#include "service/hub/json_string.hpp"
#include "service/hub/start_request.hpp"
#include "service/hub/value_description.hpp"

namespace norvexa::hub {
namespace {

using detail::JsonCursor;
using detail::JsonError;
using detail::JsonStatus;
namespace json_text = detail::json_text;

constexpr std::string_view record_expectation = "struct StartParams";
constexpr std::string_view array_expectation = "struct StartParams with 2 elements";
constexpr std::string_view field_expectation = "a string";

// describe_value reads the offending value, or only looks at its opening bracket, before the error
// is taken here. If describing fails, that error is reported instead.
JsonStatus invalid_type(JsonCursor& cursor, std::string_view expectation) {
  std::string description;
  if (auto error = detail::describe_value(cursor, description)) return error;
  return cursor.error_here("invalid type: " + description + ", expected " + std::string(expectation));
}

JsonStatus read_field_value(JsonCursor& cursor, std::string& value) {
  cursor.skip_whitespace();
  // At the end of input a missing value is an end-of-value error, not a type error.
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
  // Any value other than a string, null included, is a type error naming "a string".
  if (cursor.peek() != '"') return invalid_type(cursor, field_expectation);
  cursor.advance();
  return detail::read_json_string(cursor, value);
}

JsonStatus read_colon(JsonCursor& cursor) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_object);
  if (cursor.peek() != ':') return cursor.error_at_peek(json_text::expected_colon);
  cursor.advance();
  return std::nullopt;
}

// Field errors have no place of their own: they are located after the closing bracket,
// when it is the next byte.
JsonError field_error(JsonCursor& cursor, char closing, std::string text) {
  cursor.skip_whitespace();
  if (!cursor.at_end() && cursor.peek() == static_cast<unsigned char>(closing)) cursor.advance();
  return {std::move(text), cursor.index()};
}

// Reaches the next key: the member separator and the key's opening quote.
JsonStatus reach_next_key(JsonCursor& cursor, bool first) {
  // The first key has no comma before it; every later one must.
  if (!first) {
    if (cursor.peek() != ',') return cursor.error_at_peek(json_text::expected_object_comma);
    cursor.advance();
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
    // A comma followed by "}" is a trailing comma, not a missing key.
    if (cursor.peek() == '}') return cursor.error_at_peek(json_text::trailing_comma);
  }
  if (cursor.peek() != '"') return cursor.error_at_peek(json_text::key_not_string);
  cursor.advance();
  return std::nullopt;
}

JsonStatus read_object_form(JsonCursor& cursor, StartParams& params) {
  cursor.advance();
  bool have_path = false;
  bool have_arg = false;
  std::string key;
  // Each pass skips whitespace, stops at "}", and otherwise reads a separator, a key, a colon and
  // a value.
  for (bool first = true;; first = false) {
    cursor.skip_whitespace();
    if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_object);
    if (cursor.peek() == '}') break;
    if (auto error = reach_next_key(cursor, first)) return error;
    if (auto error = detail::read_json_string(cursor, key)) return error;
    const bool is_path = key == "path";
    // Unknown keys have their value skipped whatever its type, so {"path":"p","arg":"a","x":[1]}
    // decodes.
    if (!is_path && key != "arg") {
      if (auto error = read_colon(cursor)) return error;
      if (auto error = detail::skip_json_value(cursor)) return error;
      continue;
    }
    bool& seen = is_path ? have_path : have_arg;
    // A duplicate is refused before its colon is read. The next byte is then normally ":", so the
    // offset stays just past the key and any whitespace after it.
    if (seen) return field_error(cursor, '}', "duplicate field `" + key + "`");
    if (auto error = read_colon(cursor)) return error;
    // A failing read may leave a partial value in params, but the error return discards the record
    // anyway.
    if (auto error = read_field_value(cursor, is_path ? params.path : params.arg)) return error;
    seen = true;
  }
  if (!have_path) return field_error(cursor, '}', "missing field `path`");
  if (!have_arg) return field_error(cursor, '}', "missing field `arg`");
  // This consumes the "}" that ended the loop.
  cursor.advance();
  return std::nullopt;
}

JsonError invalid_length(JsonCursor& cursor, int count) {
  return field_error(cursor, ']',
                     "invalid length " + std::to_string(count) + ", expected " + std::string(array_expectation));
}

JsonStatus read_array_end(JsonCursor& cursor) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_list);
  const unsigned char byte = cursor.peek();
  if (byte == ']') {
    cursor.advance();
    return std::nullopt;
  }
  // After a second element a comma is never accepted. A "]" after it is a trailing comma, and
  // anything else, a third element included, is reported as trailing characters where it starts.
  if (byte == ',') {
    cursor.advance();
    cursor.skip_whitespace();
    if (!cursor.at_end() && cursor.peek() == ']') return cursor.error_at_peek(json_text::trailing_comma);
  }
  return cursor.error_at_peek(json_text::trailing_characters);
}

JsonStatus read_array_form(JsonCursor& cursor, StartParams& params) {
  cursor.advance();
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_list);
  // "[]" gives invalid length 0, placed past the "]".
  if (cursor.peek() == ']') return invalid_length(cursor, 0);
  if (auto error = read_field_value(cursor, params.path)) return error;

  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_list);
  // ["p"] gives invalid length 1.
  if (cursor.peek() == ']') return invalid_length(cursor, 1);
  if (cursor.peek() != ',') return cursor.error_at_peek(json_text::expected_list_comma);
  cursor.advance();
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
  if (cursor.peek() == ']') return cursor.error_at_peek(json_text::trailing_comma);
  if (auto error = read_field_value(cursor, params.arg)) return error;
  return read_array_end(cursor);
}

JsonStatus read_record(JsonCursor& cursor, StartParams& params) {
  cursor.skip_whitespace();
  if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
  JsonStatus status;
  // The first non-whitespace byte picks the form. Any other byte is described as a value and
  // refused as the wrong type.
  switch (cursor.peek()) {
    case '{': status = read_object_form(cursor, params); break;
    case '[': status = read_array_form(cursor, params); break;
    default: status = invalid_type(cursor, record_expectation);
  }
  if (status) return status;
  cursor.skip_whitespace();
  // After the record, only whitespace may follow.
  if (!cursor.at_end()) return cursor.error_at_peek(json_text::trailing_characters);
  return std::nullopt;
}

// Lines and columns count bytes; a column is the offset from the last line feed before it.
std::string located_message(std::string_view body, const JsonError& error) {
  const std::string_view before = body.substr(0, error.offset);
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const auto feeds = std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  return error.text + " at line " + std::to_string(feeds + 1) + " column " +
         std::to_string(error.offset - line_start);
}

}  // namespace

std::variant<StartParams, BodyDecodeRefusal> decode_start_params_json(std::string_view body) {
  JsonCursor cursor(body);
  StartParams params;
  // The cursor is built over body, so the error offset indexes body directly.
  if (auto error = read_record(cursor, params)) return BodyDecodeRefusal{located_message(body, *error)};
  return params;
}

}  // namespace norvexa::hub
