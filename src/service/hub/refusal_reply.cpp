/*
 * Turns the refusals gathered over the routes into one HTTP reply. merge_refusals builds a tree of
 * RefusalPair nodes and drops empty and not-found sides as it goes. refusal_reply walks that tree
 * with chosen_refusal to pick one refusal. It then maps that refusal to a status with
 * refusal_status and to a plain-text body with refusal_text.
 */
#include "service/hub/refusal_reply.hpp"

#include <string>
#include <utility>

#include "platform/fail_fast.hpp"

namespace norvexa::hub {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr unsigned method_not_allowed_status = 405;

// The tree is resolved depth first, and each pair is reduced to the winning one of its two sides.
const Refusal& chosen_refusal(const GatheredRefusal& gathered) {
  if (const auto* single = std::get_if<Refusal>(&gathered)) return *single;
  const auto* pair = std::get_if<std::unique_ptr<RefusalPair>>(&gathered);
  // A monostate or a null pair lands here. merge_refusals never pairs empty sides, so this happens
  // only when nothing was gathered at all.
  if (pair == nullptr || *pair == nullptr) platform::fail_fast("a refusal reply was asked for without a refusal");
  const Refusal& later = chosen_refusal((*pair)->later);
  const Refusal& earlier = chosen_refusal((*pair)->earlier);
  const unsigned later_status = refusal_status(later);
  const unsigned earlier_status = refusal_status(earlier);
  // The ranking works like this. A 405 loses to anything; otherwise the higher status wins, and a
  // tie keeps the later one. Examples: later 415 and earlier 400 give 415; later 400 and earlier
  // 405 give 400; two 405s give the later.
  if (earlier_status == method_not_allowed_status) return later;
  if (later_status == method_not_allowed_status) return earlier;
  return later_status < earlier_status ? earlier : later;
}

// A not-found refusal has an empty body, while the two body refusals prefix their stored text.
std::string refusal_text(const Refusal& refusal) {
  return std::visit(Overloaded{
                        [](const NotFoundRefusal&) { return std::string(); },
                        [](const MethodNotAllowedRefusal&) { return std::string("HTTP method not allowed"); },
                        [](const UnsupportedContentTypeRefusal&) {
                          return std::string("The request's content-type is not supported");
                        },
                        [](const BodyReadRefusal& r) { return "Request body read error: " + r.error_text; },
                        [](const BodyDecodeRefusal& r) { return "Request body deserialize error: " + r.message; },
                    },
                    refusal);
}

// A not-found refusal carries nothing and is never reported, so it counts as no refusal.
bool is_empty(const GatheredRefusal& gathered) {
  // monostate means no route has refused yet.
  if (std::holds_alternative<std::monostate>(gathered)) return true;
  const auto* single = std::get_if<Refusal>(&gathered);
  return single != nullptr && std::holds_alternative<NotFoundRefusal>(*single);
}

}  // namespace

GatheredRefusal merge_refusals(GatheredRefusal later, GatheredRefusal earlier) {
  // An empty later side leaves earlier untouched, even when earlier is itself empty, so repeated
  // not-founds stay empty.
  if (is_empty(later)) return earlier;
  if (is_empty(earlier)) return later;
  // A pair is built only when both sides carry a reportable refusal.
  return std::make_unique<RefusalPair>(RefusalPair{std::move(later), std::move(earlier)});
}

unsigned refusal_status(const Refusal& refusal) {
  return std::visit(Overloaded{
                        [](const NotFoundRefusal&) { return 404u; },
                        [](const MethodNotAllowedRefusal&) { return method_not_allowed_status; },
                        [](const UnsupportedContentTypeRefusal&) { return 415u; },
                        [](const BodyReadRefusal&) { return 400u; },
                        [](const BodyDecodeRefusal&) { return 400u; },
                    },
                    refusal);
}

// The status and the text both come from the same chosen refusal, so the body always matches the
// code.
Reply refusal_reply(const GatheredRefusal& gathered) {
  const Refusal& refusal = chosen_refusal(gathered);
  return Reply{refusal_status(refusal), text_content_type, refusal_text(refusal)};
}

}  // namespace norvexa::hub
