/*
 * Finds the path in a request target and tests it one "/"-separated segment at a time.
 * request_path strips the scheme and authority from an absolute-form target and cuts off the
 * query. initial_path_position then gives the first position past a leading slash. match_segment
 * compares one segment there and returns where the next one starts, so a caller can chain calls
 * from that first position.
 */
#include "service/hub/path_segment.hpp"

#include <algorithm>

namespace norvexa::hub {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// True for "scheme://..." where the scheme starts with a letter.
bool is_absolute_form(std::string_view target) {
  const auto colon = target.find("://");
  // A "://" at offset 0 leaves no scheme to test, and rejecting it also keeps scheme[0] inside the
  // view.
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto scheme = target.substr(0, colon);
  const bool letter_first = (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
  return letter_first && std::all_of(scheme.begin(), scheme.end(), is_scheme_char);
}

}  // namespace

std::optional<std::string_view> request_path(std::string_view target) {
  if (is_absolute_form(target)) {
    target.remove_prefix(target.find("://") + 3);
    const auto path_start = target.find_first_of("/?");
    if (path_start == std::string_view::npos) return std::nullopt;
    target.remove_prefix(path_start);
  }
  // Only the first "?" matters; with none, find gives npos and substr keeps the whole path.
  const auto path = target.substr(0, target.find('?'));
  if (path.empty()) return std::nullopt;
  return path;
}

std::size_t initial_path_position(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

std::optional<std::size_t> match_segment(std::string_view path, std::size_t position, std::string_view segment) {
  if (position > path.size()) return std::nullopt;
  const auto rest = path.substr(position);
  const auto candidate = rest.substr(0, rest.find('/'));
  if (candidate != segment) return std::nullopt;
  const auto after = position + segment.size();
  // The result skips the "/" only when one follows. With "/ping/x" at position 1, "ping" ends at 5
  // and 6 is returned; with "/ping", 5 equals the size and 5 is returned.
  return after < path.size() ? after + 1 : after;
}

}  // namespace norvexa::hub
