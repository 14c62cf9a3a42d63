#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "service/windows/service_error.hpp"

namespace norvexa::service {

// The name under which the control manager knows the service.
inline constexpr std::string_view service_name = "NorvexaHelperService";
inline constexpr std::string_view service_name_label = "service name";

// `text` as UTF-16 for one call to the control manager (c_str() gives the terminating NUL);
// a NUL inside `text` gives ArgumentHasNulByte with `label`, since the manager would cut it there.
std::variant<std::u16string, ServiceError> encode_for_manager(std::string_view text, std::string_view label);

}  // namespace norvexa::service
