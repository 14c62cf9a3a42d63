#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvexa::service {

// The start arguments the control manager passed, as UTF-8 texts without loss. A null
// pointer among the first `argc` entries is a broken promise of the manager: fatal.
std::vector<std::string> start_arguments(std::uint32_t argc, char16_t** argv);

}  // namespace norvexa::service
