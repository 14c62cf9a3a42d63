/*
 * Feeds an HTTP/1 request body from the session's parser to the start route in chunks of up to 64
 * KiB. The socket, read buffer and parser are borrowed from the session; the interim 100 Continue
 * goes out only when the body is first read, the first failure is kept in failed_ and error_text_
 * and reported on every later read, and skip_rest drains an unread body.
 */
#include "service/hub/http1_body_source.hpp"

#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

namespace norvexa::hub {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr std::size_t chunk_bytes = 64 * 1024;

bool expects_continue(const Http1Parser& parser) {
  const auto& request = parser.get();
  // Versions count as major*10+minor, so an HTTP/1.0 request (10) never gets a 100 Continue.
  if (request.version() < 11) return false;
  const auto expect = request.find("expect");
  return expect != request.end() && boost::beast::iequals(expect->value(), "100-continue");
}

}  // namespace

Http1BodySource::Http1BodySource(asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                 Http1Parser& parser)
    : socket_(socket), buffer_(buffer), parser_(parser), continue_pending_(expects_continue(parser)) {}

// The client waits for this before it sends a body, and only a route that reads the body
// asks for it.
asio::awaitable<bool> Http1BodySource::send_continue_if_expected() {
  if (!continue_pending_) co_return true;
  continue_pending_ = false;
  static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
  auto [error, written] =
      co_await asio::async_write(socket_, asio::buffer(interim), asio::as_tuple(asio::use_awaitable));
  if (error) {
    failed_ = true;
    error_text_ = "error writing to connection: " + error.message();
  }
  co_return !error;
}

asio::awaitable<BodyRead> Http1BodySource::read_into(std::string& out) {
  if (!failed_ && !parser_.is_done() && co_await send_continue_if_expected()) {
    const auto old_size = out.size();
    // The parser writes the body straight into the grown tail of `out` and counts body.size down
    // by what it writes, so the resize below keeps exactly those bytes: 1000 bytes read leave
    // `out` at old_size + 1000.
    out.resize(old_size + chunk_bytes);
    auto& body = parser_.get().body();
    body.data = out.data() + old_size;
    body.size = chunk_bytes;
    body.more = true;
    auto [error, parsed] =
        co_await http::async_read_some(socket_, buffer_, parser_, asio::as_tuple(asio::use_awaitable));
    out.resize(old_size + chunk_bytes - body.size);
    // Cleared so the parser keeps no pointer into `out`, which a later resize may move.
    body.data = nullptr;
    // need_buffer only means the 64 KiB window filled before the body ended; the next call
    // continues it.
    if (error && error != http::error::need_buffer) {
      failed_ = true;
      error_text_ = "error reading a body from connection: " + error.message();
    }
  }
  if (failed_) co_return BodyRead{BodyRead::Status::failed, error_text_};
  co_return BodyRead{parser_.is_done() ? BodyRead::Status::end : BodyRead::Status::more, {}};
}

asio::awaitable<bool> Http1BodySource::skip_rest(std::size_t limit) {
  // A client still waiting for "100 Continue" has sent no body: nothing to skip, but
  // nothing tells where its next request would start either.
  if (continue_pending_) co_return false;
  std::string scratch;
  std::size_t skipped = 0;
  // `skipped` may pass `limit` by up to one chunk before the loop stops; a body longer than that
  // returns false.
  while (!failed_ && !parser_.is_done() && skipped <= limit) {
    scratch.clear();
    co_await read_into(scratch);
    skipped += scratch.size();
  }
  co_return !failed_ && parser_.is_done();
}

}  // namespace norvexa::hub
