#pragma once

#include <string>
#include <vector>

#include "service/hub/body_source.hpp"

namespace norvexa::http_test {

// A body held in memory, handed out in the given chunks; it can end in a failure, and it
// counts how often it was read.
class MemoryBody final : public hub::BodySource {
 public:
  explicit MemoryBody(std::vector<std::string> chunks, std::string failure = {})
      : chunks_(std::move(chunks)), failure_(std::move(failure)) {}

  boost::asio::awaitable<hub::BodyRead> read_into(std::string& out) override {
    ++reads;
    if (next_ < chunks_.size()) out += chunks_[next_++];
    if (next_ < chunks_.size()) co_return hub::BodyRead{hub::BodyRead::Status::more, {}};
    if (!failure_.empty()) co_return hub::BodyRead{hub::BodyRead::Status::failed, failure_};
    co_return hub::BodyRead{hub::BodyRead::Status::end, {}};
  }

  int reads = 0;

 private:
  std::vector<std::string> chunks_;
  std::string failure_;
  std::size_t next_ = 0;
};

}  // namespace norvexa::http_test
