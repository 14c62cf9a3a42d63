#pragma once

#include <cstddef>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "service/hub/body_source.hpp"

namespace norvexa::hub {

using Http1Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// The body of one HTTP/1 request, read from the connection only when asked for, straight
// into the caller's buffer.
class Http1BodySource final : public BodySource {
 public:
  Http1BodySource(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer, Http1Parser& parser);

  boost::asio::awaitable<BodyRead> read_into(std::string& out) override;

  // Reads and drops what is left of the body, up to `limit` bytes, so that the next
  // request on the connection can be read. False when the body could not be skipped
  // whole: the connection must then close.
  boost::asio::awaitable<bool> skip_rest(std::size_t limit);

 private:
  boost::asio::awaitable<bool> send_continue_if_expected();

  boost::asio::ip::tcp::socket& socket_;
  boost::beast::flat_buffer& buffer_;
  Http1Parser& parser_;
  bool continue_pending_;
  bool failed_ = false;
  std::string error_text_;
};

}  // namespace norvexa::hub
