#pragma once

#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "platform/service_control.hpp"
#include "service/hub/runtime.hpp"
#include "service/windows/service_error.hpp"

namespace norvexa::service {

// The one status the service reports: running, accepting Stop only.
inline constexpr platform::ServiceStatus running_status{
    .service_type = platform::service_win32_own_process,
    .current_state = platform::service_running,
    .controls_accepted = platform::service_accept_stop,
};

// Registers the control handler, reports the service running, then serves the control API
// on the calling coroutine's executor. Completes with the first error of the registration
// or the report, or with nothing when serving ends.
boost::asio::awaitable<std::optional<ServiceError>> run_service(hub::Runtime& runtime,
                                                                std::string_view approved_digest);

}  // namespace norvexa::service
