#pragma once

#include <string_view>

namespace norvexa::platform {

// Writes `message` and a line feed to standard error, then ends the process abnormally
// at once: no clean-up runs and no other thread survives.
[[noreturn]] void fail_fast(std::string_view message) noexcept;

}  // namespace norvexa::platform
