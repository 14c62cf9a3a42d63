/*
 * Provides a stream's header lookup and the body reader a route pulls request bytes through.
 * read_into loops over state that the connection's callbacks fill in: a recorded failure wins
 * first, then buffered bytes are moved out whole and acknowledged, then a completed body ends the
 * read. Otherwise it parks on the stream's timer until the connection cancels it, and checks
 * again.
 */
#include "service/hub/http2_stream.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/hub/http2_connection.hpp"

namespace norvexa::hub {
namespace {

// Folds only ASCII A to Z, so the lengths must match and every other byte compares exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string_view> Http2Stream::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equal_ignoring_case(field, name)) return std::string_view{value};
  }
  return std::nullopt;
}

boost::asio::awaitable<BodyRead> Http2Body::read_into(std::string& out) {
  auto& stream = *stream_;
  for (;;) {
    if (stream.body_failure) co_return BodyRead{BodyRead::Status::failed, *stream.body_failure};
    if (!stream.unread_body.empty()) {
      const std::size_t size = stream.unread_body.size();
      out.append(stream.unread_body);
      stream.unread_body.clear();
      connection_->acknowledge(stream.id, size);
      co_return BodyRead{BodyRead::Status::more, {}};
    }
    if (stream.body_complete) co_return BodyRead{BodyRead::Status::end, {}};
    // The connection cancels the wait when bytes, the end or a failure arrive.
    stream.body_arrived.expires_at(std::chrono::steady_clock::time_point::max());
    // as_tuple turns the cancellation into a returned value instead of an exception.
    co_await stream.body_arrived.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
}

}  // namespace norvexa::hub
