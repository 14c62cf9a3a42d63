// The control manager's stand-in on Linux, over systemd's notify protocol: the process is
// "connected" when $NOTIFY_SOCKET names a socket it can reach, the running status is
// READY=1, and control requests arrive as signals that the first thread waits for.
#include "platform/service_control.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace norvexa::platform {
namespace {

constexpr std::uint32_t service_control_stop = 1;
constexpr std::uint32_t service_control_paramchange = 6;
constexpr std::uintptr_t the_status_handle = 1;
constexpr std::int32_t error_not_enough_memory = 8;

std::atomic<bool> dispatcher_started{false};
// Written before the service thread starts and never again.
std::u16string hosted_service_name;

std::atomic<ServiceControlHandler> registered_handler{nullptr};
std::atomic<void*> registered_context{nullptr};

std::mutex status_mutex;
ServiceStatus reported_status;  // what the stand-in holds as the service's status

bool notify_socket_reachable() {
  const char* name = std::getenv("NOTIFY_SOCKET");
  if (name == nullptr || (name[0] != '/' && name[0] != '@')) return false;
  sockaddr_un address{};
  const std::size_t length = std::strlen(name);
  if (length >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name, length);
  if (name[0] == '@') address.sun_path[0] = '\0';  // an abstract socket name
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  const bool reachable = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
  ::close(fd);
  return reachable;
}

sigset_t control_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void deliver_control_requests(const sigset_t& controls) {
  for (;;) {
    int signal = 0;
    if (::sigwait(&controls, &signal) != 0) continue;
    const std::uint32_t control = signal == SIGHUP ? service_control_paramchange : service_control_stop;
    // Before a handler is registered, requests cannot reach the service, as with the real manager.
    if (const auto handler = registered_handler.load()) handler(control, 0, nullptr, registered_context.load());
  }
}

bool is_valid_state(std::uint32_t state) { return state >= 1 && state <= 7; }

}  // namespace

std::optional<ServiceControlError> start_service_dispatcher(std::span<const ServiceTableEntry> table) {
  // The stand-in hosts one service in a process of its own.
  if (table.size() != 1 || table[0].name == nullptr || table[0].main == nullptr) {
    return ServiceControlError{error_invalid_parameter};
  }
  if (dispatcher_started.exchange(true)) return ServiceControlError{error_service_already_running};
  if (!notify_socket_reachable()) {
    dispatcher_started = false;
    return ServiceControlError{error_failed_service_controller_connect};
  }
  hosted_service_name = table[0].name;

  // Blocked before any other thread exists, so every thread of the process inherits the mask
  // and the signals reach only the sigwait below.
  const sigset_t controls = control_signals();
  ::pthread_sigmask(SIG_BLOCK, &controls, nullptr);

  try {
    std::thread([main = table[0].main, name = hosted_service_name]() mutable {
      char16_t* argv[] = {name.data(), nullptr};
      main(1, argv);
    }).detach();
  } catch (const std::system_error&) {
    return ServiceControlError{error_not_enough_memory};
  }
  deliver_control_requests(controls);
}

std::variant<ServiceStatusHandle, ServiceControlError> register_service_control_handler(
    const char16_t* name, ServiceControlHandler handler, void* context) {
  if (!dispatcher_started.load()) return ServiceControlError{error_failed_service_controller_connect};
  if (name == nullptr || handler == nullptr) return ServiceControlError{error_invalid_parameter};
  if (hosted_service_name != name) return ServiceControlError{error_service_does_not_exist};
  registered_context = context;
  registered_handler = handler;
  return ServiceStatusHandle{the_status_handle};
}

std::optional<ServiceControlError> set_service_status(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle.value != the_status_handle) return ServiceControlError{error_invalid_handle};
  if (!is_valid_state(status.current_state)) return ServiceControlError{error_invalid_data};
  std::lock_guard lock(status_mutex);
  if (status.current_state == service_running && ::sd_notify(0, "READY=1") <= 0) {
    return ServiceControlError{error_failed_service_controller_connect};
  }
  reported_status = status;
  return std::nullopt;
}

void exit_process(std::uint32_t exit_code) noexcept { ::_exit(static_cast<int>(exit_code)); }

}  // namespace norvexa::platform
