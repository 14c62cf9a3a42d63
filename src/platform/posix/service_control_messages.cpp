// The texts Windows gives for the codes the control manager's stand-in can report, so that
// an error reads the same on both systems. The one place these texts live on Linux.
#include <array>
#include <string_view>

#include "platform/service_control.hpp"

namespace norvexa::platform {
namespace {

struct Message {
  std::int32_t code;
  std::string_view text;
};

constexpr std::array messages{
    Message{0, "The operation completed successfully."},
    Message{2, "The system cannot find the file specified."},
    Message{3, "The system cannot find the path specified."},
    Message{5, "Access is denied."},
    Message{6, "The handle is invalid."},
    Message{8, "Not enough memory resources are available to process this command."},
    Message{13, "The data is invalid."},
    Message{14, "Not enough memory resources are available to complete this operation."},
    Message{87, "The parameter is incorrect."},
    Message{120, "This function is not supported on this system."},
    Message{1056, "An instance of the service is already running."},
    Message{1060, "The specified service does not exist as an installed service."},
    Message{1063, "The service process could not connect to the service controller."},
};

// What FormatMessageW's own failure reports for a code without a text (ERROR_MR_MID_NOT_FOUND).
constexpr int error_mr_mid_not_found = 317;

}  // namespace

std::string service_control_message(std::int32_t code) {
  for (const auto& message : messages) {
    if (message.code == code) return std::string(message.text);
  }
  return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
         std::to_string(error_mr_mid_not_found) + ")";
}

}  // namespace norvexa::platform
