#pragma once

#include <string>

namespace norvexa::platform {

// The code of the calling thread's last failed system call (errno / GetLastError).
int last_system_error() noexcept;

// The system's message text for `code`, trailing white space removed.
std::string system_message(int code);

// The one form failure texts take: "{system message} (os error {code})".
std::string os_error_text(int code);

}  // namespace norvexa::platform
