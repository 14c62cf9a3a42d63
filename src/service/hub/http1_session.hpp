#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service/hub/route_table.hpp"

namespace norvexa::hub {

// Serves one connection as HTTP/1.0 and HTTP/1.1 for the rest of its life: requests in turn
// while the connection stays persistent, each reply flushed on its own. `already_read`
// holds the bytes read while detecting the protocol.
boost::asio::awaitable<void> run_http1_session(boost::asio::ip::tcp::socket socket, std::string already_read,
                                               const RouteTable& routes);

}  // namespace norvexa::hub
