#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace norvexa::platform {

int last_system_error() noexcept { return errno; }

std::string system_message(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  std::string text = ::strerror_r(code, buffer, sizeof buffer);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

std::string os_error_text(int code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace norvexa::platform
