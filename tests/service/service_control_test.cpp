// The control manager's stand-in on Linux, on the paths a test process can take without
// handing its first thread to the dispatcher: every refusal comes back as the Windows code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <variant>

#include "platform/service_control.hpp"

namespace norvexa::platform {
namespace {

void no_service_main(std::uint32_t, char16_t**) {}
std::uint32_t no_handler(std::uint32_t, std::uint32_t, void*, void*) { return 0; }

std::int32_t code_of(const std::optional<ServiceControlError>& error) { return error ? error->code : 0; }

TEST(ServiceControlStandIn, RefusesWithTheWindowsCodes) {
  ::unsetenv("NOTIFY_SOCKET");
  const ServiceTableEntry entry{u"NorvexaHelperService", no_service_main};
  const ServiceTableEntry two[] = {entry, entry};
  const ServiceTableEntry nameless[] = {{nullptr, no_service_main}};

  EXPECT_EQ(code_of(start_service_dispatcher({})), 87);
  EXPECT_EQ(code_of(start_service_dispatcher(two)), 87);
  EXPECT_EQ(code_of(start_service_dispatcher(nameless)), 87);
  // Without a manager to reach, the same answer every time (not "already running").
  EXPECT_EQ(code_of(start_service_dispatcher(std::span(&entry, 1))), 1063);
  EXPECT_EQ(code_of(start_service_dispatcher(std::span(&entry, 1))), 1063);
  ::setenv("NOTIFY_SOCKET", "/nonexistent/notify", 1);
  EXPECT_EQ(code_of(start_service_dispatcher(std::span(&entry, 1))), 1063);
  ::unsetenv("NOTIFY_SOCKET");

  const auto registered = register_service_control_handler(u"NorvexaHelperService", no_handler, nullptr);
  ASSERT_TRUE(std::holds_alternative<ServiceControlError>(registered));
  EXPECT_EQ(std::get<ServiceControlError>(registered).code, 1063);

  const ServiceStatus running{.service_type = service_win32_own_process, .current_state = service_running};
  EXPECT_EQ(code_of(set_service_status(ServiceStatusHandle{}, running)), 6);
}

}  // namespace
}  // namespace norvexa::platform
