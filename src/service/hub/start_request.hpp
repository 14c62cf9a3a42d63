#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "service/hub/body_source.hpp"
#include "service/hub/refusal.hpp"
#include "service/hub/start_params.hpp"

namespace norvexa::hub {

// Bodies beyond this size are refused with a body-read refusal instead of filling memory.
inline constexpr std::size_t max_start_body_bytes = 64 * 1024 * 1024;

// The content-type rule: true when the request may be decoded as JSON (no header at all
// counts as JSON).
bool is_json_content_type(std::optional<std::string_view> content_type);

// Decodes a whole body into a record, or gives the located error message
// ("... at line {L} column {C}").
std::variant<StartParams, BodyDecodeRefusal> decode_start_params_json(std::string_view body);

// The start route's body handling: the content-type rule, collection of the body into one
// buffer (up to max_start_body_bytes), then decoding. `content_type` is the first
// content-type header's raw value, if the request has one.
boost::asio::awaitable<std::variant<StartParams, Refusal>> decode_start_params(
    std::optional<std::string_view> content_type, BodySource& body,
    std::size_t body_limit = max_start_body_bytes);

}  // namespace norvexa::hub
