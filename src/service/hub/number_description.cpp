/*
 * Describes one JSON number. It uses the integer form with the source text when the number has no
 * fraction or exponent and fits in 64 bits. Otherwise it uses the floating point form with the
 * double laid out by shortest_double_text. describe_number checks and consumes the number with
 * consume_number, tries describe_integer, then parses a double. Overflow is refused as
 * number_out_of_range and underflow becomes signed zero; is_beyond_double tells the two apart.
 */
#include "service/hub/number_description.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace norvexa::hub::detail {
namespace {

void consume_digits(JsonCursor& cursor) noexcept {
  while (!cursor.at_end() && is_digit(cursor.peek())) cursor.advance();
}

// Checks the number's form and consumes it; `integral` tells whether it has neither a
// fraction nor an exponent.
JsonStatus consume_number(JsonCursor& cursor, bool& integral) {
  // Unlike skip_number, the body ending where a digit is due reports eof_value rather than
  // invalid_number. No sign is read here, so any minus has already been consumed.
  if (cursor.at_end()) return cursor.error_here(json_text::eof_value);
  const unsigned char first = cursor.peek();
  cursor.advance();
  if (first == '0') {
    if (!cursor.at_end() && is_digit(cursor.peek())) {
      return cursor.error_at_peek(json_text::invalid_number);
    }
  } else if (is_digit(first)) {
    consume_digits(cursor);
  } else {
    return cursor.error_here(json_text::invalid_number);
  }
  // A fraction or exponent clears integral, so "1e2" is described as a double even though it
  // equals 100.
  integral = true;
  if (!cursor.at_end() && cursor.peek() == '.') {
    cursor.advance();
    if (cursor.at_end()) return cursor.error_at_peek(json_text::eof_value);
    if (!is_digit(cursor.peek())) return cursor.error_at_peek(json_text::invalid_number);
    consume_digits(cursor);
    integral = false;
  }
  if (!cursor.at_end() && (cursor.peek() == 'e' || cursor.peek() == 'E')) {
    cursor.advance();
    if (!cursor.at_end() && (cursor.peek() == '+' || cursor.peek() == '-')) cursor.advance();
    if (cursor.at_end()) return cursor.error_here(json_text::eof_value);
    const unsigned char digit = cursor.peek();
    cursor.advance();
    if (!is_digit(digit)) return cursor.error_here(json_text::invalid_number);
    consume_digits(cursor);
    integral = false;
  }
  return std::nullopt;
}

// The integer description when the number fits in 64 bits; "-0" never does, it is a double.
bool describe_integer(std::string_view text, std::string& description) {
  const bool negative = text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  std::uint64_t magnitude = 0;
  // Magnitudes past 2^64 - 1 make from_chars fail, which sends the number to the double path.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return false;
  // Negatives are allowed down to -2^63: -9223372036854775808 stays an integer, while
  // -9223372036854775809 becomes a double.
  if (negative && (magnitude == 0 || magnitude > (std::uint64_t{1} << 63))) return false;
  description = "integer `";
  description.append(text);
  description.push_back('`');
  return true;
}

// Whether a number that no double holds is too large (rather than too small): its decimal
// order, from the digits before the point or the zeros after it plus the exponent.
bool is_beyond_double(std::string_view text) {
  if (text.front() == '-') text.remove_prefix(1);
  long long order = 0;
  std::size_t index = 0;
  // order counts the integer digits, e.g. 3 for "123e5", or minus the zeros right after "0.", e.g.
  // -2 for "0.001".
  if (text[0] != '0') {
    while (index < text.size() && is_digit(static_cast<unsigned char>(text[index]))) ++index;
    order = static_cast<long long>(index);
  } else {
    index = 1;
    if (index < text.size() && text[index] == '.') {
      ++index;
      while (index < text.size() && text[index] == '0') {
        --order;
        ++index;
      }
    }
  }
  const std::size_t exponent_at = text.find_first_of("eE");
  if (exponent_at == std::string_view::npos) return order > 0;
  std::string_view exponent = text.substr(exponent_at + 1);
  const bool negative_exponent = exponent.front() == '-';
  if (exponent.front() == '+' || exponent.front() == '-') exponent.remove_prefix(1);
  // Beyond a few thousand the exact exponent no longer changes the answer.
  long long magnitude = 0;
  for (const char digit : exponent) {
    magnitude = magnitude * 10 + (digit - '0');
    // Capping the accumulated value keeps a very long exponent from overflowing long long.
    if (magnitude > 100000) break;
  }
  // e.g. "1e400" gives 1 + 400 > 0, too large; "1e-400" gives 1 - 400, too small.
  return order + (negative_exponent ? -magnitude : magnitude) > 0;
}

}  // namespace

JsonStatus describe_number(JsonCursor& cursor, std::size_t start, std::string& description) {
  bool integral = false;
  if (auto error = consume_number(cursor, integral)) return error;
  // The text reaches back to start, so a minus the caller consumed before calling is part of it.
  const std::string_view text(cursor.here() - (cursor.index() - start), cursor.index() - start);
  if (integral && describe_integer(text, description)) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports both overflow and underflow this way. Underflow becomes a zero of the
  // number's sign, so "-1e-400" is described as -0.0.
  if (error == std::errc::result_out_of_range) {
    if (is_beyond_double(text)) return cursor.error_here(json_text::number_out_of_range);
    value = text.front() == '-' ? -0.0 : 0.0;
  }
  description = "floating point `" + shortest_double_text(value) + "`";
  return std::nullopt;
}

std::string shortest_double_text(double value) {
  char buffer[64];
  // Without a precision, to_chars gives the shortest scientific digits that read back as the same
  // double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string text;
  if (scientific.front() == '-') {
    text.push_back('-');
    scientific.remove_prefix(1);
  }
  const std::size_t exponent_at = scientific.find('e');
  std::string digits;
  for (const char digit : scientific.substr(0, exponent_at)) {
    if (digit != '.') digits.push_back(digit);
  }
  std::string_view exponent_text = scientific.substr(exponent_at + 1);
  const bool negative_exponent = exponent_text.front() == '-';
  exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  const int length = static_cast<int>(digits.size());
  // e.g. 1.5e+02 gives digits 15 and point 3, so the first branch writes 150.0, while 1.5e+00 puts
  // point 1 inside the digits and writes 1.5.
  const int point = exponent + 1;  // where the decimal point falls, counted in digits
  if (point >= length && point <= 16) {
    text += digits;
    text.append(static_cast<std::size_t>(point - length), '0');
    text += ".0";
  } else if (point > 0 && point < length && point <= 16) {
    text.append(digits, 0, static_cast<std::size_t>(point));
    text.push_back('.');
    text.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else {
    text.push_back(digits.front());
    if (length > 1) {
      text.push_back('.');
      text.append(digits, 1);
    }
    text.push_back('e');
    text += std::to_string(point - 1);
  }
  return text;
}

}  // namespace norvexa::hub::detail
