/*
 * Gathers the start route's body and decodes it. The content-type check comes first. Reads from
 * the BodySource then fill one string until the source reports the end, and the JSON decode
 * follows. Each failure becomes the matching Refusal.
 */
#include "service/hub/start_request.hpp"

#include <utility>

namespace norvexa::hub {

boost::asio::awaitable<std::variant<StartParams, Refusal>> decode_start_params(
    std::optional<std::string_view> content_type, BodySource& body, std::size_t body_limit) {
  // Refused before the body is touched, so a wrong client is not made to send it.
  if (!is_json_content_type(content_type)) co_return Refusal{UnsupportedContentTypeRefusal{}};

  std::string buffer;
  for (;;) {
    BodyRead read = co_await body.read_into(buffer);
    // The size is checked after every read and before its status. A read that crosses body_limit
    // is therefore refused even when it also ended the body: with a limit of 10, an 11-byte total
    // is refused.
    if (buffer.size() > body_limit) {
      co_return Refusal{BodyReadRefusal{"body exceeds the limit of " + std::to_string(body_limit) + " bytes"}};
    }
    if (read.status == BodyRead::Status::failed) co_return Refusal{BodyReadRefusal{std::move(read.error_text)}};
    if (read.status == BodyRead::Status::end) break;
  }

  // Decoding starts only after the whole body is held, so error offsets cover the full text.
  auto decoded = decode_start_params_json(buffer);
  if (auto* params = std::get_if<StartParams>(&decoded)) co_return std::move(*params);
  co_return Refusal{std::get<BodyDecodeRefusal>(std::move(decoded))};
}

}  // namespace norvexa::hub
