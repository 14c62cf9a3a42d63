// The process entry: connects the process to the service control manager as the service
// NorvexaHelperService and stays inside that connection for the life of the service.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "main/approved_digest_setting.hpp"
#include "platform/service_control.hpp"
#include "service/windows/service_error.hpp"
#include "service/windows/service_main.hpp"
#include "service/windows/service_name.hpp"

namespace norvexa {
namespace {

// Blocks while the service runs; nothing on success, the error otherwise.
std::optional<service::ServiceError> connect_to_control_manager() {
  const auto name = service::encode_for_manager(service::service_name, service::service_name_label);
  if (const auto* error = std::get_if<service::ServiceError>(&name)) return *error;
  const std::array table{platform::ServiceTableEntry{std::get<std::u16string>(name).c_str(), service::service_main}};
  if (const auto failure = platform::start_service_dispatcher(table)) return service::Winapi{failure->code};
  return std::nullopt;
}

void write_error_line(const service::ServiceError& error) {
  // One write call holds the stream's lock for the whole line, so no other output of the
  // process comes between its parts. A failed write is ignored: the exit code says it all.
  const std::string line = "Error: " + service::debug_form(error) + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace
}  // namespace norvexa

int main() {
  norvexa::service::use_approved_digest(norvexa::approved_digest_setting);
  const auto error = norvexa::connect_to_control_manager();
  if (error) norvexa::write_error_line(*error);
  std::fflush(stdout);
  return error ? 1 : 0;
}
