#include "service/windows/service_main.hpp"

#include <exception>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/fail_fast.hpp"
#include "service/hub/runtime.hpp"
#include "service/windows/run_service.hpp"
#include "service/windows/start_arguments.hpp"

namespace norvexa::service {
namespace {

// Set before the dispatcher starts the service thread, read-only afterwards.
std::string_view service_approved_digest;

// run_service reports its own errors as values; an exception escaping it is a broken
// invariant or exhausted memory, both fatal.
void fail_on_exception(std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& exception) {
    platform::fail_fast(std::string("fatal error in the service: ") + exception.what());
  } catch (...) {
    platform::fail_fast("fatal error in the service");
  }
}

void drive_run_service(hub::Runtime& runtime) {
  // The service thread's own loop: the accept loop runs here, not on a worker.
  boost::asio::io_context service_thread(1);
  boost::asio::co_spawn(service_thread, run_service(runtime, service_approved_digest),
                        [](std::exception_ptr failure, std::optional<ServiceError>) {
                          // The result is dropped: errors are not reported anywhere.
                          if (failure) fail_on_exception(failure);
                        });
  service_thread.run();
}

}  // namespace

void use_approved_digest(std::string_view approved_digest) noexcept { service_approved_digest = approved_digest; }

void service_main(std::uint32_t argc, char16_t** argv) {
  const auto arguments = start_arguments(argc, argv);
  std::optional<hub::Runtime> runtime;
  try {
    runtime.emplace(hub::logical_processor_count());
  } catch (const std::exception&) {
    return;  // no runtime: nothing registered, nothing reported
  }
  drive_run_service(*runtime);
}

}  // namespace norvexa::service
