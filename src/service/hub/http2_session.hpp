#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service/hub/route_table.hpp"

namespace norvexa::hub {

// Serves one connection as HTTP/2 for the rest of its life. `already_read` holds the bytes
// read while detecting the protocol (the client preface and whatever followed it). Every
// stream runs as a task of its own on the socket's executor (the connection's worker).
boost::asio::awaitable<void> run_http2_session(boost::asio::ip::tcp::socket socket, std::string already_read,
                                               const RouteTable& routes);

}  // namespace norvexa::hub
