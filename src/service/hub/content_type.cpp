/*
 * Decides whether a request's Content-Type value names JSON. is_json_content_type screens the raw
 * bytes, parse_media_type splits the type and subtype with token_end and hands anything after the
 * first ";" to parameters_parse, which only checks its shape; the type and subtype are then
 * compared with "application" and "json" ignoring ASCII case. A missing header counts as JSON.
 */
#include <cstddef>
#include <optional>
#include <string_view>

#include "service/hub/start_request.hpp"

namespace norvexa::hub {
namespace {

// The token characters of HTTP field values.
bool is_token_char(char byte) noexcept {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(byte) != std::string_view::npos;
}

bool is_visible_or_space(char byte) noexcept { return byte >= 0x20 && byte <= 0x7E; }

struct MediaType {
  std::string_view type;
  std::string_view subtype;  // up to its last "+", when it has one
};

// A quoted parameter value from its opening quote: at least one character (a quote
// included), the closing quote, then only spaces before the next ";".
std::optional<std::size_t> quoted_value_end(std::string_view value, std::size_t at) {
  // Steps past the opening quote; the byte after it is content even when it is a quote, so `"""`
  // is accepted with one quote as its value while `""` fails at the end of input.
  ++at;
  if (at == value.size() || !is_visible_or_space(value[at])) return std::nullopt;
  ++at;
  while (at < value.size() && value[at] != '"') {
    if (!is_visible_or_space(value[at])) return std::nullopt;
    ++at;
  }
  if (at == value.size()) return std::nullopt;
  ++at;
  while (at < value.size() && value[at] == ' ') ++at;
  // Returns the index of the ";" or the end of input; the caller skips the ";" itself.
  if (at < value.size() && value[at] != ';') return std::nullopt;
  return at;
}

std::size_t token_end(std::string_view value, std::size_t at) {
  while (at < value.size() && is_token_char(value[at])) ++at;
  return at;
}

// The parameters after the subtype's ";". Only their form is checked.
bool parameters_parse(std::string_view value, std::size_t at) {
  while (at < value.size()) {
    while (at < value.size() && value[at] == ' ') ++at;
    // Trailing spaces or a trailing ";" end the list successfully, so "application/json;" passes.
    if (at == value.size()) return true;
    const std::size_t name_end = token_end(value, at);
    // A name needs at least one token character and an "=" right after it, so "charset =utf-8" or
    // a bare "charset" is refused.
    if (name_end == at || name_end == value.size() || value[name_end] != '=') return false;
    at = name_end + 1;
    if (at < value.size() && value[at] == '"') {
      const auto end = quoted_value_end(value, at);
      if (!end) return false;
      at = *end;
    } else {
      const std::size_t value_end = token_end(value, at);
      if (value_end == at) return false;
      at = value_end;
      // Unlike a quoted value, a token value may not be followed by spaces: "a=b ;c=d" fails here.
      if (at < value.size() && value[at] != ';') return false;
    }
    if (at < value.size()) ++at;  // the ";"
  }
  return true;
}

std::optional<MediaType> parse_media_type(std::string_view value) {
  if (value == "*/*") return MediaType{"*", "*"};
  const std::size_t slash = token_end(value, 0);
  if (slash == 0 || slash == value.size() || value[slash] != '/') return std::nullopt;
  const std::size_t subtype_start = slash + 1;
  std::size_t last_plus = std::string_view::npos;
  std::size_t at = subtype_start;
  for (; at < value.size(); ++at) {
    const char byte = value[at];
    // A ";" in first position fails the token test, so "application/;x=y" is refused; spaces are
    // not token characters either, so "application/json ;x=y" is refused.
    if (byte == ';' && at != subtype_start) break;
    if (!is_token_char(byte)) return std::nullopt;
    if (byte == '+' && at != subtype_start) last_plus = at;
  }
  // The subtype is cut before its last "+": "application/json+x" yields "json" and is accepted,
  // while "application/ld+json" yields "ld".
  const std::size_t subtype_end = last_plus != std::string_view::npos ? last_plus : at;
  if (at < value.size() && !parameters_parse(value, at + 1)) return std::nullopt;
  return MediaType{value.substr(0, slash), value.substr(subtype_start, subtype_end - subtype_start)};
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
  // `lower` must already be lowercase; only `text` is folded, and only for ASCII A-Z.
  if (text.size() != lower.size()) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    char byte = text[index];
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    if (byte != lower[index]) return false;
  }
  return true;
}

}  // namespace

bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return true;
  for (const char byte : *content_type) {
    if (byte != '\t' && !is_visible_or_space(byte)) return false;
  }
  const auto media_type = parse_media_type(*content_type);
  return media_type && equals_ignoring_case(media_type->type, "application") &&
         equals_ignoring_case(media_type->subtype, "json");
}

}  // namespace norvexa::hub
