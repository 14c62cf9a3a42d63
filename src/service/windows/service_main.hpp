#pragma once

#include <cstdint>
#include <string_view>

namespace norvexa::service {

// Hands the service the approved digest. The program's entry calls it once, before it
// connects to the control manager; the digest must outlive the process.
void use_approved_digest(std::string_view approved_digest) noexcept;

// The entry the control manager calls on the service thread: builds the runtime (one worker
// per logical processor) and drives run_service on this thread until it completes, then
// shuts the runtime down. The start arguments are converted and not used.
void service_main(std::uint32_t argc, char16_t** argv);

}  // namespace norvexa::service
