#include "service/hub/runtime.hpp"

#include <algorithm>

namespace norvexa::hub {
namespace {

// Blocking work (hashing large files, waiting for a program to end) may pile up; the pool is
// sized so that a handful of slow requests cannot starve the rest.
constexpr unsigned blocking_pool_threads = 32;

}  // namespace

Runtime::Runtime(unsigned worker_count)
    : workers_(static_cast<int>(std::max(worker_count, 1u))), blocking_(blocking_pool_threads) {
  threads_.reserve(std::max(worker_count, 1u));
  for (unsigned i = 0; i < std::max(worker_count, 1u); ++i) {
    threads_.emplace_back([this] {
      auto guard = boost::asio::make_work_guard(workers_);
      workers_.run();
    });
  }
}

Runtime::~Runtime() {
  workers_.stop();
  for (auto& thread : threads_) thread.join();
  blocking_.stop();
  blocking_.join();
}

unsigned logical_processor_count() noexcept {
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace norvexa::hub
