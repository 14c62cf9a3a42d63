#include "service/hub/connection.hpp"

#include <array>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/hub/http1_session.hpp"
#include "service/hub/http2_session.hpp"
#include "service/hub/protocol_detect.hpp"

namespace norvexa::hub {

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, const RouteTable& routes) {
  // Never more than the preface is read here: an idle connection then costs no buffer,
  // and every byte read goes on to whichever protocol takes the connection.
  std::array<char, http2_client_preface.size()> bytes{};
  std::size_t length = 0;
  auto match = PrefaceMatch::partial;
  while (match == PrefaceMatch::partial) {
    auto [error, read] = co_await socket.async_read_some(
        boost::asio::buffer(bytes.data() + length, bytes.size() - length),
        boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return;
    length += read;
    match = match_http2_preface(std::string_view(bytes.data(), length));
  }
  std::string already_read(bytes.data(), length);
  if (match == PrefaceMatch::complete) {
    co_await run_http2_session(std::move(socket), std::move(already_read), routes);
  } else {
    co_await run_http1_session(std::move(socket), std::move(already_read), routes);
  }
}

}  // namespace norvexa::hub
