#include "service/windows/control_handler.hpp"

#include <cstdio>

#include "platform/service_control.hpp"

namespace norvexa::service {

std::uint32_t control_handler(std::uint32_t control, std::uint32_t, void*, void*) {
  switch (control) {
    case service_control_stop:
      // The process's only exit clean-up; connections, requests in progress and the launched
      // program are deliberately left as they are.
      std::fflush(stdout);
      platform::exit_process(0);
    case service_control_interrogate:
      return 0;
    default:
      return platform::error_call_not_implemented;
  }
}

}  // namespace norvexa::service
