#pragma once

#include <cstdint>

namespace norvexa::service {

inline constexpr std::uint32_t service_control_stop = 1;
inline constexpr std::uint32_t service_control_interrogate = 4;

// Answers the control manager. Stop ends the process at once with exit code 0, leaving a
// launched program running; Interrogate answers NO_ERROR; every other control answers
// ERROR_CALL_NOT_IMPLEMENTED. Only `control` is looked at.
std::uint32_t control_handler(std::uint32_t control, std::uint32_t event_type, void* event_data, void* context);

}  // namespace norvexa::service
