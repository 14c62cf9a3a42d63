/*
 * Serves a detected HTTP/2 connection by wrapping the socket and routes in a shared
 * Http2Connection and awaiting its run with the bytes already read.
 */
#include "service/hub/http2_session.hpp"

#include <memory>
#include <utility>

#include "service/hub/http2_connection.hpp"

namespace norvexa::hub {

boost::asio::awaitable<void> run_http2_session(boost::asio::ip::tcp::socket socket, std::string already_read,
                                               const RouteTable& routes) {
  auto connection = std::make_shared<Http2Connection>(std::move(socket), routes);
  co_await Http2Connection::run(std::move(connection), std::move(already_read));
}

}  // namespace norvexa::hub
