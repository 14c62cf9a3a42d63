/*
 * Tells HTTP/2 from HTTP/1 by comparing the first bytes of a connection with the client preface.
 */
#include "service/hub/protocol_detect.hpp"

#include <algorithm>

namespace norvexa::hub {

PrefaceMatch match_http2_preface(std::string_view bytes_read) noexcept {
  // Only as many bytes as both views hold are compared, so an empty read compares nothing and
  // gives partial.
  const auto compared = std::min(bytes_read.size(), http2_client_preface.size());
  if (bytes_read.substr(0, compared) != http2_client_preface.substr(0, compared)) return PrefaceMatch::mismatch;
  return compared == http2_client_preface.size() ? PrefaceMatch::complete : PrefaceMatch::partial;
}

}  // namespace norvexa::hub
