#pragma once

#include <string>

namespace norvexa::hub {

// The current time as an HTTP date, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
// The text is the calling thread's own and stays valid until its next call.
const std::string& http_date_now();

}  // namespace norvexa::hub
