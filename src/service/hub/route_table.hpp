#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/hub/body_source.hpp"
#include "service/hub/reply.hpp"

namespace norvexa::hub {

// One parsed HTTP request, as either HTTP session hands it over.
struct Request {
  std::string_view method;  // the method token exactly as received
  std::string_view target;  // the request target as received (origin or absolute form, or :path)
  // Looks a header up by name without regard to letter case: the first value's raw bytes.
  std::function<std::optional<std::string_view>(std::string_view name)> header;
  BodySource& body;
};

// The fixed, ordered routes ping, start and stop; shared read-only by every connection.
class RouteTable {
 public:
  RouteTable(std::string_view approved_digest, boost::asio::thread_pool::executor_type blocking);

  // Every request gets exactly one reply: a route's text reply or a refusal reply.
  boost::asio::awaitable<Reply> answer(Request& request) const;

 private:
  std::string_view approved_digest_;
  boost::asio::thread_pool::executor_type blocking_;
};

}  // namespace norvexa::hub
