#pragma once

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
// an accepted connection cannot be read.
boost::asio::awaitable<void> serve_control_api(const RouteTable& routes, Runtime& runtime,
                                               boost::asio::ip::tcp::endpoint endpoint = control_endpoint());

}  // namespace norvexa::hub
