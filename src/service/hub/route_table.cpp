#include "service/hub/route_table.hpp"

#include <string>
#include <utility>
#include <variant>

#include "service/hub/blocking.hpp"
#include "service/hub/child_slot.hpp"
#include "service/hub/path_segment.hpp"
#include "service/hub/refusal_reply.hpp"
#include "service/hub/start_request.hpp"

namespace norvexa::hub {
namespace {

Reply text_reply(std::string text) { return Reply{200, text_content_type, std::move(text)}; }

// The method test comes before the segment test, so a route never looks at the path of a
// request with another method. Gives the refusal, or nothing when both pass.
std::optional<Refusal> match_route(const Request& request, const std::optional<std::string_view>& path,
                                   std::string_view method, std::string_view segment) {
  if (request.method != method) return MethodNotAllowedRefusal{};
  // Every route starts at the first segment again, wherever an earlier route stopped.
  if (!path || !match_segment(*path, initial_path_position(*path), segment)) return NotFoundRefusal{};
  return std::nullopt;
}

}  // namespace

RouteTable::RouteTable(std::string_view approved_digest, boost::asio::thread_pool::executor_type blocking)
    : approved_digest_(approved_digest), blocking_(std::move(blocking)) {}

boost::asio::awaitable<Reply> RouteTable::answer(Request& request) const {
  const auto path = request_path(request.target);

  auto refusal = match_route(request, path, "GET", "ping");
  if (!refusal) co_return text_reply(std::string(approved_digest_));
  GatheredRefusal gathered = merge_refusals(std::move(*refusal), std::monostate{});

  refusal = match_route(request, path, "POST", "start");
  if (!refusal) {
    auto decoded = co_await decode_start_params(request.header("content-type"), request.body);
    if (const auto* params = std::get_if<StartParams>(&decoded)) {
      // The record stays in this frame, which waits for the work to finish.
      co_return text_reply(co_await run_blocking(
          blocking_, [params, digest = approved_digest_] { return run_launch_request(*params, digest); }));
    }
    refusal = std::move(std::get<Refusal>(decoded));
  }
  gathered = merge_refusals(std::move(*refusal), std::move(gathered));

  refusal = match_route(request, path, "POST", "stop");
  if (!refusal) co_return text_reply(co_await run_blocking(blocking_, [] { return run_stop_sequence(); }));
  gathered = merge_refusals(std::move(*refusal), std::move(gathered));

  co_return refusal_reply(gathered);
}

}  // namespace norvexa::hub
