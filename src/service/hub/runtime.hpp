#pragma once

#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace norvexa::hub {

// The asynchronous runtime: one io_context run by `worker_count` threads for the
// connection and stream tasks, and a separate pool for blocking work (hashing, process
// creation, waiting for a program), so that network threads never block.
class Runtime {
 public:
  explicit Runtime(unsigned worker_count);
  ~Runtime();  // stops the workers and the blocking pool and waits for them
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& workers() noexcept { return workers_; }
  boost::asio::thread_pool& blocking() noexcept { return blocking_; }

 private:
  boost::asio::io_context workers_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// The number of logical processors, at least 1.
unsigned logical_processor_count() noexcept;

}  // namespace norvexa::hub
