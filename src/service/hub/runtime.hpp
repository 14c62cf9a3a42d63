#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace norvexa::hub {

// The asynchronous runtime: `worker_count` workers, each one thread running an io_context
// of its own for the connection and stream tasks, and a separate pool for blocking work
// (hashing, process creation, waiting for a program), so that network threads never block.
// A connection placed on a worker stays on that thread for its life: its handlers never
// cross threads, so it needs no strand and the workers share no scheduler lock.
class Runtime {
 public:
  using WorkerExecutor = boost::asio::io_context::executor_type;

  explicit Runtime(unsigned worker_count);
  ~Runtime();  // stops the workers and the blocking pool and waits for them
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The workers in turn, so that connections spread evenly over them.
  WorkerExecutor next_worker() noexcept;
  std::size_t worker_count() const noexcept { return workers_.size(); }
  boost::asio::thread_pool& blocking() noexcept { return blocking_; }

 private:
  std::vector<std::unique_ptr<boost::asio::io_context>> workers_;
  std::atomic<std::size_t> next_{0};
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// The number of logical processors, at least 1.
unsigned logical_processor_count() noexcept;

}  // namespace norvexa::hub
