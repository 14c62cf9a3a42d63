#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service/hub/route_table.hpp"

namespace norvexa::hub {

// Serves one accepted connection for its life: as HTTP/2 when it opens with the client
// preface, else as HTTP/1. Runs on the socket's executor, the one worker it was given to.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, const RouteTable& routes);

}  // namespace norvexa::hub
