#include "service/hub/connection.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "service/hub/http1_session.hpp"
#include "service/hub/http2_session.hpp"
#include "service/hub/protocol_detect.hpp"

namespace norvexa::hub {
namespace {

// Enough for a typical HTTP/1 request head in one read, which the session then parses
// without reading again; small enough that a connection that sends nothing stays cheap.
constexpr std::size_t first_read_bytes = 512;

std::string_view contents(const boost::beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  return {static_cast<const char*>(data.data()), data.size()};
}

}  // namespace

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, const RouteTable& routes) {
  // Set before the first read, which would otherwise switch the socket to non-blocking
  // mode on its own: one system call instead of two. HTTP/1 peeks without waiting.
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  // Every byte read while detecting goes on to whichever protocol takes the connection.
  boost::beast::flat_buffer buffer;
  auto match = PrefaceMatch::partial;
  while (match == PrefaceMatch::partial) {
    auto [error, read] = co_await socket.async_read_some(buffer.prepare(first_read_bytes),
                                                         boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return;
    buffer.commit(read);
    match = match_http2_preface(contents(buffer));
  }
  if (match == PrefaceMatch::complete) {
    std::string already_read(contents(buffer));
    buffer = {};
    co_await run_http2_session(std::move(socket), std::move(already_read), routes);
  } else {
    co_await run_http1_session(std::move(socket), std::move(buffer), routes);
  }
}

}  // namespace norvexa::hub
