#pragma once

#include <optional>
#include <string>

namespace norvexa::test {

struct HttpReply {
  unsigned status = 0;
  std::string content_type;
  std::string body;
};

// One HTTP/1.1 exchange with the control port on 127.0.0.1. A refused connection is tried
// again (the port is bound a moment after the service reports running); nullopt when no
// connection came about within a minute or the exchange failed.
std::optional<HttpReply> exchange(const std::string& method, const std::string& target,
                                  const std::string& body = "", const std::string& content_type = "");

}  // namespace norvexa::test
