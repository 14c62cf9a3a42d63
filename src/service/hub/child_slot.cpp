#include "service/hub/child_slot.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/process.hpp"
#include "service/hub/digest_check.hpp"

namespace norvexa::hub {
namespace {

// The one launched program of the process, if any.
struct ChildSlot {
  std::mutex lock;
  std::optional<platform::ChildProcess> record;
};

// Created on first use and never destroyed: a program still held when the process ends
// keeps running, and no clean-up at exit may touch it.
ChildSlot& child_slot() {
  static ChildSlot* const slot = new ChildSlot;
  return *slot;
}

// Re-hashes the pinned file: the launch goes on only if the bytes about to be launched are
// still the approved ones.
platform::PinnedCheck confirm_approved(std::string_view approved_digest) {
  return [approved_digest](platform::ReadableFile& file) -> std::optional<std::string> {
    const std::string digest = file_digest_text(file);
    if (is_approved_digest(digest, approved_digest)) return std::nullopt;
    return digest_mismatch_text(digest, approved_digest);
  };
}

}  // namespace

std::string run_launch_request(const StartParams& params, std::string_view approved_digest) {
  const std::string digest = file_digest_text(params.path);
  if (!is_approved_digest(digest, approved_digest)) return digest_mismatch_text(digest, approved_digest);

  run_stop_sequence();

  ChildSlot& slot = child_slot();
  const std::lock_guard guard(slot.lock);
  if (params.arg.find('\0') != std::string::npos) return "nul byte found in provided data";

  platform::LaunchOutcome outcome =
      platform::launch_pinned(params.path, params.arg, confirm_approved(approved_digest));
  if (!outcome.child) return std::move(outcome.text);
  // A record found here was stored by another launch after our stop sequence: it is let go
  // without being ended.
  slot.record = std::move(outcome.child);
  return {};
}

std::string run_stop_sequence() {
  ChildSlot& slot = child_slot();
  const std::lock_guard guard(slot.lock);
  std::optional<platform::ChildProcess> record = std::exchange(slot.record, std::nullopt);
  if (record) {
    record->terminate();
    record->wait();
  }
  return {};
}

}  // namespace norvexa::hub
