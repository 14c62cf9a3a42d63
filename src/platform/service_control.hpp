#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace norvexa::platform {

// The service control manager, as the service host sees it. Every code it reports is a
// Windows system error code: on Windows the manager's own, elsewhere the ones its
// stand-in gives for the same situations, so that the host and its error texts are one.

// A Windows system error code reported by the control manager.
struct ServiceControlError {
  std::int32_t code = 0;
};

// The Windows codes the host relies on.
inline constexpr std::int32_t error_invalid_handle = 6;
inline constexpr std::int32_t error_invalid_data = 13;
inline constexpr std::int32_t error_invalid_parameter = 87;
inline constexpr std::int32_t error_call_not_implemented = 120;
inline constexpr std::int32_t error_service_already_running = 1056;
inline constexpr std::int32_t error_service_does_not_exist = 1060;
inline constexpr std::int32_t error_failed_service_controller_connect = 1063;

// The entry the manager calls on a thread of its own once the dispatcher connection stands:
// the start arguments as NUL-terminated UTF-16 texts.
using ServiceMain = void (*)(std::uint32_t argc, char16_t** argv);

// The control handler: control code, event type, event data, context; answers a Windows code.
using ServiceControlHandler = std::uint32_t (*)(std::uint32_t control, std::uint32_t event_type,
                                                void* event_data, void* context);

struct ServiceTableEntry {
  const char16_t* name = nullptr;  // NUL-terminated UTF-16
  ServiceMain main = nullptr;
};

// Connects the process to the control manager and hosts the services of `table` (entries
// without a terminator). Blocks the calling thread while the services run; control
// requests reach the registered handlers on this thread. Returns nothing once the manager
// has released the process, the manager's error otherwise.
std::optional<ServiceControlError> start_service_dispatcher(std::span<const ServiceTableEntry> table);

// The handle that reports a service's status; only meaningful to this facade.
struct ServiceStatusHandle {
  std::uintptr_t value = 0;
};

// Registers `handler` for the service `name` (NUL-terminated UTF-16); `context` is passed
// back to every call of the handler.
std::variant<ServiceStatusHandle, ServiceControlError> register_service_control_handler(
    const char16_t* name, ServiceControlHandler handler, void* context);

// A service status record, field by field as the manager takes it.
struct ServiceStatus {
  std::uint32_t service_type = 0;
  std::uint32_t current_state = 0;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;
};

inline constexpr std::uint32_t service_win32_own_process = 0x10;
inline constexpr std::uint32_t service_running = 4;
inline constexpr std::uint32_t service_accept_stop = 1;

// Reports `status` to the manager.
std::optional<ServiceControlError> set_service_status(ServiceStatusHandle handle, const ServiceStatus& status);

// Ends every thread of the process at once with `exit_code`; no clean-up of the process runs.
[[noreturn]] void exit_process(std::uint32_t exit_code) noexcept;

// The system's message text for a code the manager reported, trailing white space removed;
// "OS Error {code} (FormatMessageW() returned error {n})" when the system has none.
std::string service_control_message(std::int32_t code);

}  // namespace norvexa::platform
