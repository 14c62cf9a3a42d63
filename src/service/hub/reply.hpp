#pragma once

#include <string>

namespace norvexa::hub {

inline constexpr const char* text_content_type = "text/plain; charset=utf-8";

// One reply: status, the one `content-type` header the control API sets, and the body.
// The HTTP sessions add `content-length` and `date`.
struct Reply {
  unsigned status = 200;
  std::string content_type = text_content_type;
  std::string body;
};

}  // namespace norvexa::hub
