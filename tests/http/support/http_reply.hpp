#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvexa::http_test {

// One reply as it came over the wire (or as curl -i printed it).
struct HttpReply {
  std::string status_line;
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names exactly as received
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// Parses one reply head from the front of `bytes`; on success removes the head and gives the
// reply without its body, the head's byte count in `head_length`.
std::optional<HttpReply> parse_reply_head(std::string_view bytes, std::size_t& head_length);

// Parses curl -i output: interim 1xx replies are skipped, the body is the rest.
HttpReply parse_curl_output(std::string_view output);

}  // namespace norvexa::http_test
