#pragma once

#include <string>

namespace norvexa::hub {

// The current time as an HTTP date, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date_now();

}  // namespace norvexa::hub
