/*
 * Each call builds its own io_context and socket, connects through connect_with_retry, then writes
 * the request and reads one full response synchronously, so no connection or state outlives a
 * single exchange. A failure at any step, connect, write or read, ends the call with nullopt and
 * carries no error detail.
 */
#include "service/control_client.hpp"

#include <chrono>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace norvexa::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

constexpr unsigned short control_port = 47890;

bool connect_with_retry(tcp::socket& socket) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), control_port);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    boost::system::error_code error;
    socket.connect(endpoint, error);
    if (!error) return true;
    socket.close();
    // Only a refused connection is retried, every 50 ms; any other connect error ends the wait at
    // once. The socket is closed first so the next connect opens it afresh.
    if (error != asio::error::connection_refused || std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

std::optional<HttpReply> exchange(const std::string& method, const std::string& target, const std::string& body,
                                  const std::string& content_type) {
  asio::io_context io;
  tcp::socket socket(io);
  if (!connect_with_retry(socket)) return std::nullopt;

  http::request<http::string_body> request;
  request.method_string(method);
  request.target(target);
  request.version(11);
  request.set(http::field::host, "127.0.0.1");
  if (!content_type.empty()) request.set(http::field::content_type, content_type);
  request.body() = body;
  // Fills in the length header from the body, so the service can tell where a POST body ends.
  request.prepare_payload();

  boost::system::error_code error;
  http::write(socket, request, error);
  if (error) return std::nullopt;
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, error);
  if (error) return std::nullopt;
  // A reply without a Content-Type header gives an empty content_type.
  return HttpReply{response.result_int(), std::string(response[http::field::content_type]), response.body()};
}

}  // namespace norvexa::test
