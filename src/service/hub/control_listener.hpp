#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service/hub/route_table.hpp"
#include "service/hub/runtime.hpp"

namespace norvexa::hub {

// The control port: IPv4 loopback only.
boost::asio::ip::tcp::endpoint control_endpoint();

// Binds `endpoint` and serves the control API on it. The accept loop runs on the executor
// of the calling coroutine (the service thread); each connection runs as a task on the
// runtime's workers. A failure to bind is fatal. Completes only when the local address of
// an accepted connection cannot be read. `on_listening`, if given, learns the bound address
// (tests pass port 0 and need to know which port they got).
boost::asio::awaitable<void> serve_control_api(
    const RouteTable& routes, Runtime& runtime, boost::asio::ip::tcp::endpoint endpoint = control_endpoint(),
    std::function<void(const boost::asio::ip::tcp::endpoint&)> on_listening = {});

}  // namespace norvexa::hub
