/*
 * Registers the service with the control manager, reports it running and then serves the control
 * API. register_control_handler encodes the service name, registers control_handler with a
 * non-null context and maps either failure to a ServiceError. run_service needs the handle that
 * registration returns for the status report, so registration must come first, and serving starts
 * only after the report has succeeded.
 */
#include "service/windows/run_service.hpp"

#include "service/hub/control_listener.hpp"
#include "service/hub/route_table.hpp"
#include "service/windows/control_handler.hpp"
#include "service/windows/service_name.hpp"

namespace norvexa::service {
namespace {

// The manager wants a non-null context; the handler never looks at it.
char handler_context;

std::variant<platform::ServiceStatusHandle, ServiceError> register_control_handler() {
  const auto name = encode_for_manager(service_name, service_name_label);
  // A NUL inside the name ends the registration here, before the manager is called.
  if (const auto* error = std::get_if<ServiceError>(&name)) return *error;
  const auto registered = platform::register_service_control_handler(std::get<std::u16string>(name).c_str(),
                                                                      control_handler, &handler_context);
  if (const auto* failure = std::get_if<platform::ServiceControlError>(&registered)) return Winapi{failure->code};
  return std::get<platform::ServiceStatusHandle>(registered);
}

}  // namespace

boost::asio::awaitable<std::optional<ServiceError>> run_service(hub::Runtime& runtime,
                                                                std::string_view approved_digest) {
  const auto registered = register_control_handler();
  if (const auto* error = std::get_if<ServiceError>(&registered)) co_return *error;
  // Running is reported before the port is bound: clients retry a refused connection.
  if (const auto failure = platform::set_service_status(std::get<platform::ServiceStatusHandle>(registered),
                                                        running_status)) {
    co_return Winapi{failure->code};
  }
  // routes lives in this coroutine's frame, so it stays valid for the whole awaited
  // serve_control_api call.
  const hub::RouteTable routes(approved_digest, runtime.blocking().get_executor());
  co_await hub::serve_control_api(routes, runtime);
  co_return std::nullopt;
}

}  // namespace norvexa::service
