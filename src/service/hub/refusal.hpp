#pragma once

#include <memory>
#include <string>
#include <variant>

namespace norvexa::hub {

// What a route gives when it does not accept a request.
struct NotFoundRefusal {};
struct MethodNotAllowedRefusal {};
struct UnsupportedContentTypeRefusal {};
struct BodyReadRefusal {
  std::string error_text;  // the HTTP server's error, as displayed
};
struct BodyDecodeRefusal {
  std::string message;  // the decoding error, ending " at line {L} column {C}"
};

using Refusal = std::variant<NotFoundRefusal, MethodNotAllowedRefusal, UnsupportedContentTypeRefusal,
                             BodyReadRefusal, BodyDecodeRefusal>;

}  // namespace norvexa::hub
