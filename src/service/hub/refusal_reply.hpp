#pragma once

#include <memory>
#include <variant>

#include "service/hub/refusal.hpp"
#include "service/hub/reply.hpp"

namespace norvexa::hub {

struct RefusalPair;

// What the routes tried so far refused with: nothing (no refusal yet, or only not-found
// refusals, which carry nothing), one refusal, or a pair of two non-empty gathered refusals.
using GatheredRefusal = std::variant<std::monostate, Refusal, std::unique_ptr<RefusalPair>>;

struct RefusalPair {
  GatheredRefusal later;    // from the route tried later
  GatheredRefusal earlier;  // from the routes tried before it
};

// Merges a route's refusal (later) into what the routes before it gathered (earlier).
// Not-found refusals drop out.
GatheredRefusal merge_refusals(GatheredRefusal later, GatheredRefusal earlier);

unsigned refusal_status(const Refusal& refusal);

// The reply for the refusal that ranks first: any other refusal beats a method-not-allowed
// one, then the higher status wins, and on a tie the later route's. `gathered` must not be
// empty; with the fixed routes it never is.
Reply refusal_reply(const GatheredRefusal& gathered);

}  // namespace norvexa::hub
