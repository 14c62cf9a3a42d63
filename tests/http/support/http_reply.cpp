/*
 * Parses HTTP/1.x reply heads from raw bytes into HttpReply and finds header fields by name,
 * ignoring ASCII case. parse_reply_head reads only up to the blank line, so the caller decides
 * where the body ends; parse_curl_output applies it repeatedly and skips interim replies.
 */
#include "http/support/http_reply.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace norvexa::http_test {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The unsigned char cast keeps bytes above 127 valid for tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<HttpReply> parse_reply_head(std::string_view bytes, std::size_t& head_length) {
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  head_length = end + 4;
  // The head keeps the last line's CRLF so every header line ends in CRLF for the loop below.
  std::string_view head = bytes.substr(0, end + 2);
  HttpReply reply;
  auto line_end = head.find("\r\n");
  reply.status_line = std::string(head.substr(0, line_end));
  const auto space = reply.status_line.find(' ');
  if (space == std::string::npos) throw std::runtime_error("bad status line: " + reply.status_line);
  // The three characters after the first space are the code: "HTTP/1.1 204 No Content" gives 204.
  reply.status = static_cast<unsigned>(std::stoul(reply.status_line.substr(space + 1, 3)));
  head.remove_prefix(line_end + 2);
  while (!head.empty()) {
    line_end = head.find("\r\n");
    const auto line = head.substr(0, line_end);
    const auto colon = line.find(':');
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    head.remove_prefix(line_end + 2);
  }
  return reply;
}

HttpReply parse_curl_output(std::string_view output) {
  for (;;) {
    std::size_t head_length = 0;
    auto reply = parse_reply_head(output, head_length);
    if (!reply) throw std::runtime_error("curl printed no reply: " + std::string(output));
    output.remove_prefix(head_length);
    // A 100 Continue head is dropped, and parsing starts again on the bytes after it.
    if (reply->status / 100 == 1) continue;
    reply->body = std::string(output);
    return *reply;
  }
}

}  // namespace norvexa::http_test
