#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace norvexa::service {

// A call to the service control manager failed: the Windows system error code it reported.
struct Winapi {
  std::int32_t code = 0;
};

// A text handed to the control manager contained a NUL character; carries the argument's label.
struct ArgumentHasNulByte {
  std::string_view label;
};

// The error value of the service host.
using ServiceError = std::variant<Winapi, ArgumentHasNulByte>;

// The system error form: Os { code: N, kind: K, message: "..." }.
std::string system_error_form(std::int32_t code);

// The debug form: Winapi(<system error form>) or ArgumentHasNulByte("<label>").
std::string debug_form(const ServiceError& error);

}  // namespace norvexa::service
