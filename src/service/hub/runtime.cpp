#include "service/hub/runtime.hpp"

#include <algorithm>

namespace norvexa::hub {
namespace {

// Blocking work (hashing large files, waiting for a program to end) may pile up; the pool is
// sized so that a handful of slow requests cannot starve the rest.
constexpr unsigned blocking_pool_threads = 32;

// Each worker's io_context is run by exactly one thread; other threads (the accept loop,
// the blocking pool) only post to it, which the hint still allows.
constexpr int one_thread_per_context = 1;

}  // namespace

Runtime::Runtime(unsigned worker_count) : blocking_(blocking_pool_threads) {
  const unsigned count = std::max(worker_count, 1u);
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers_.push_back(std::make_unique<boost::asio::io_context>(one_thread_per_context));
  threads_.reserve(count);
  for (auto& worker : workers_) {
    threads_.emplace_back([&context = *worker] {
      auto guard = boost::asio::make_work_guard(context);
      context.run();
    });
  }
}

Runtime::~Runtime() {
  for (auto& worker : workers_) worker->stop();
  for (auto& thread : threads_) thread.join();
  blocking_.stop();
  blocking_.join();
}

Runtime::WorkerExecutor Runtime::next_worker() noexcept {
  const auto turn = next_.fetch_add(1, std::memory_order_relaxed);
  return workers_[turn % workers_.size()]->get_executor();
}

unsigned logical_processor_count() noexcept {
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace norvexa::hub
