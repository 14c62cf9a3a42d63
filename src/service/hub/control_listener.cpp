/*
 * Opens the loopback control listener and runs its accept loop. open_listener performs each setup
 * step in order and ends the process through fail_to_bind at the first failure; serve_control_api
 * then accepts indefinitely, placing each new socket on the next runtime worker and spawning
 * serve_connection there, with end_on_exception ending the process if a connection task throws.
 */
#include "service/hub/control_listener.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/fail_fast.hpp"
#include "platform/socket_inheritance.hpp"
#include "platform/system_error.hpp"
#include "service/hub/connection.hpp"

namespace norvexa::hub {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr unsigned short control_port = 47890;
constexpr int listen_backlog = 128;
constexpr std::chrono::seconds accept_pause{1};

std::string endpoint_text(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

[[noreturn]] void fail_to_bind(const tcp::endpoint& endpoint, int code) {
  platform::fail_fast("error binding to " + endpoint_text(endpoint) +
                      ": error creating server listener: " + platform::os_error_text(code));
}

// Creates, binds and starts the listening socket, or ends the process: without the
// control port the service has no purpose.
tcp::acceptor open_listener(const asio::any_io_executor& executor, const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(executor);
  error_code error;
  // Any nonzero code closes the acceptor and goes to fail_to_bind, which never returns, so each
  // later step runs only if every earlier one succeeded.
  const auto check = [&](int code) {
    if (code == 0) return;
    acceptor.close(error);
    fail_to_bind(endpoint, code);
  };
  acceptor.open(endpoint.protocol(), error);
  check(error.value());
  // Done before bind, so the descriptor is not inheritable at any point while it holds the port.
  check(platform::disable_socket_inheritance(acceptor.native_handle()));
  if (platform::listener_needs_address_reuse()) {
    // Address reuse has to be set before bind to have any effect on it.
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
    check(error.value());
  }
  acceptor.bind(endpoint, error);
  check(error.value());
  acceptor.listen(listen_backlog, error);
  check(error.value());
  acceptor.non_blocking(true, error);
  check(error.value());
  // The address is read back only as a last check; its value is dropped here and read again by the
  // caller.
  acceptor.local_endpoint(error);
  check(error.value());
  return acceptor;
}

// The client gave up on this one connection; the next accept may succeed at once.
bool is_connection_error(const error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
         error == asio::error::connection_refused;
}

void end_on_exception(std::exception_ptr exception) {
  if (exception) platform::fail_fast("fatal error while serving a connection");
}

}  // namespace

tcp::endpoint control_endpoint() { return {asio::ip::make_address_v4("127.0.0.1"), control_port}; }

asio::awaitable<void> serve_control_api(const RouteTable& routes, Runtime& runtime, tcp::endpoint endpoint,
                                        std::function<void(const tcp::endpoint&)> on_listening) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor = open_listener(executor, endpoint);
  error_code ignored;
  // With port 0 in `endpoint`, this reports the port the system chose.
  if (on_listening) on_listening(acceptor.local_endpoint(ignored));
  asio::steady_timer pause(executor);

  for (;;) {
    // The connection lives on one worker thread from here on.
    tcp::socket socket(runtime.next_worker());
    auto [error] = co_await acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
    if (error) {
      if (is_connection_error(error)) continue;
      // Out of descriptors or buffers: retrying at once would only spin until some are freed.
      pause.expires_after(accept_pause);
      // The timer's own error is ignored; the loop accepts again after the pause either way.
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    platform::disable_socket_inheritance(socket.native_handle());
    socket.set_option(tcp::no_delay(true), error);
    // This call resets `error`, so a failed no_delay alone does not end the loop; only a failure
    // to read the local address closes the socket and ends serve_control_api.
    socket.local_endpoint(error);
    if (error) {
      socket.close(error);
      co_return;
    }
    const auto worker = socket.get_executor();
    asio::co_spawn(worker, serve_connection(std::move(socket), routes), end_on_exception);
  }
}

}  // namespace norvexa::hub
