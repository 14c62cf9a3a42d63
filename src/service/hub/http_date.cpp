#include "service/hub/http_date.hpp"

#include <ctime>

namespace norvexa::hub {

const std::string& http_date_now() {
  // Formatting costs more than a reply to ping; every reply within the same second shares it.
  thread_local std::time_t cached_second = -1;
  thread_local std::string cached_text;
  const std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[64];
    const auto length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    cached_text.assign(text, length);
    cached_second = now;
  }
  return cached_text;
}

}  // namespace norvexa::hub
