#pragma once

#include <string>
#include <string_view>

#include "service/hub/start_params.hpp"

namespace norvexa::hub {

// Checks the file at params.path against `approved_digest`, ends the program launched
// before, and launches the file with params.arg. Returns the reply text: empty on
// success, the mismatch text, or the launch failure text. Blocks its thread.
std::string run_launch_request(const StartParams& params, std::string_view approved_digest);

// Ends the launched program, if any, and waits for it. Always returns the empty text.
// Blocks its thread.
std::string run_stop_sequence();

}  // namespace norvexa::hub
