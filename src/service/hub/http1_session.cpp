#include "service/hub/http1_session.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include "service/hub/http1_body_source.hpp"
#include "service/hub/http_date.hpp"

namespace norvexa::hub {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;
using namespace std::string_view_literals;

// Generous for any real client, small enough that a never-ending head cannot fill memory.
constexpr std::uint32_t header_limit = 64 * 1024;
// An unread body of a request that was answered without it (ping, stop, a refusal) is
// skipped up to this size to keep the connection; beyond it the connection closes.
constexpr std::size_t skippable_body_bytes = 1024 * 1024;

// The reply head, byte for byte what Beast's serializer writes, built in one string instead
// of a field list: status line, then the fields in this order, then the blank line.
// Header names go out in lower case. A reply to HEAD announces the length of the body it
// leaves out.
std::string reply_head(const Reply& reply, unsigned version, bool keep_alive) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
  const auto& date = http_date_now();
  std::string head;
  head.reserve(128 + reason.size() + reply.content_type.size());
  const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
  head += "HTTP/"sv;
  head += digit(version / 10);
  head += '.';
  head += digit(version);
  head += ' ';
  head += digit(reply.status / 100);
  head += digit(reply.status / 10);
  head += digit(reply.status);
  head += ' ';
  head.append(reason.data(), reason.size());
  head += "\r\ncontent-type: "sv;
  head += reply.content_type;
  head += "\r\ncontent-length: "sv;
  head += std::to_string(reply.body.size());
  head += "\r\ndate: "sv;
  head += date;
  if (!keep_alive && version >= 11) head += "\r\nconnection: close"sv;
  if (keep_alive && version < 11) head += "\r\nconnection: keep-alive"sv;
  head += "\r\n\r\n"sv;
  return head;
}

// Writes the head and, unless `head_only`, the body in one gathered send.
asio::awaitable<error_code> write_reply(tcp::socket& socket, const Reply& reply, unsigned version, bool keep_alive,
                                        bool head_only = false) {
  const std::string head = reply_head(reply, version, keep_alive);
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(head),
                                                  head_only ? asio::const_buffer() : asio::buffer(reply.body)};
  // A reply nearly always fits the socket's send buffer: sent at once, it needs no trip
  // through the scheduler. Whatever does not fit goes out asynchronously.
  error_code error;
  beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(buffers);
  rest.consume(socket.send(buffers, 0, error));
  if (error && error != asio::error::would_block) co_return error;
  if (beast::buffer_bytes(rest) == 0) co_return error_code{};
  std::tie(error, std::ignore) = co_await asio::async_write(socket, rest, asio::as_tuple(asio::use_awaitable));
  co_return error;
}

Reply bad_request_reply() { return Reply{400, text_content_type, {}}; }

// Errors that mean the bytes were not HTTP, as opposed to the connection ending.
bool is_parse_error(const error_code& error) {
  return error.category() == error_code(http::error::end_of_stream).category() && error != http::error::end_of_stream &&
         error != http::error::partial_message;
}

// A client that shut down its sending side gets no reply: peek without waiting for the
// end of its stream. Pipelined bytes still to come mean it has not.
bool peer_has_half_closed(tcp::socket& socket) {
  char byte;
  error_code error;
  socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
  return error == asio::error::eof;
}

std::function<std::optional<std::string_view>(std::string_view)> header_lookup(const Http1Parser& parser) {
  return [&request = parser.get()](std::string_view name) -> std::optional<std::string_view> {
    const auto field = request.find(name);
    if (field == request.end()) return std::nullopt;
    return std::string_view(field->value().data(), field->value().size());
  };
}

// What follows a request on its connection.
enum class Next {
  request,        // the connection persists
  close,          // the client asked for the end and sent all it had to send
  drain_and_close  // the client may still be sending
};

// Shuts down the sending side first and reads until the client closes: closing with
// unread bytes would reset the connection and could destroy the reply still in flight.
// A client that asked for the end and has nothing more on the way gets the close at once.
asio::awaitable<void> close_connection(tcp::socket& socket, const beast::flat_buffer& buffer, Next how) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  if (how == Next::close && buffer.size() == 0 && socket.available(ignored) == 0 && !ignored) {
    socket.close(ignored);
    co_return;
  }
  char scratch[512];
  for (;;) {
    auto [error, read] =
        co_await socket.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (error) break;
  }
  socket.close(ignored);
}

// Reads, answers and replies to one request.
asio::awaitable<Next> serve_request(tcp::socket& socket, beast::flat_buffer& buffer, const RouteTable& routes) {
  Http1Parser parser;
  parser.body_limit(boost::none);  // the start route caps what it collects itself
  parser.header_limit(header_limit);
  auto [error, parsed] =
      co_await http::async_read_header(socket, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (error) {
    if (is_parse_error(error)) {
      co_await write_reply(socket, bad_request_reply(), 11, false);
    }
    co_return Next::drain_and_close;
  }

  const auto& head = parser.get();
  const unsigned version = head.version();
  Http1BodySource body(socket, buffer, parser);
  Request request{head.method_string(), head.target(), header_lookup(parser), body};
  Reply reply = co_await routes.answer(request);

  const bool client_keeps_alive = head.keep_alive();
  bool body_read = parser.is_done();
  if (!body_read) body_read = co_await body.skip_rest(skippable_body_bytes);
  const bool keep_alive = body_read && client_keeps_alive;
  if (peer_has_half_closed(socket)) co_return Next::drain_and_close;

  const auto write_error = co_await write_reply(socket, reply, version, keep_alive, head.method() == http::verb::head);
  if (write_error) co_return Next::drain_and_close;
  if (keep_alive) co_return Next::request;
  co_return body_read ? Next::close : Next::drain_and_close;
}

}  // namespace

asio::awaitable<void> run_http1_session(tcp::socket socket, beast::flat_buffer buffer, const RouteTable& routes) {
  // The co_await stays out of the loop condition: built by GCC 12, a coroutine that opens
  // with a co_await in a loop condition traps on entry.
  Next next = Next::request;
  while (next == Next::request) next = co_await serve_request(socket, buffer, routes);
  co_await close_connection(socket, buffer, next);
}

}  // namespace norvexa::hub
