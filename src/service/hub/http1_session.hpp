#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "service/hub/route_table.hpp"

namespace norvexa::hub {

// Serves one connection as HTTP/1.0 and HTTP/1.1 for the rest of its life: requests in turn
// while the connection stays persistent, each reply flushed on its own. `buffer` holds the
// bytes read while detecting the protocol and stays the connection's read buffer. The
// socket must be in non-blocking mode: the check for a half-closed peer must not wait.
boost::asio::awaitable<void> run_http1_session(boost::asio::ip::tcp::socket socket, boost::beast::flat_buffer buffer,
                                               const RouteTable& routes);

}  // namespace norvexa::hub
