#pragma once

#include <cstdint>
#include <string_view>

namespace norvexa::service {

// The class of a Windows system error code, by name ("NotFound", "PermissionDenied", ...);
// "Uncategorized" for every code without a closer class.
std::string_view error_kind_name(std::int32_t code);

}  // namespace norvexa::service
