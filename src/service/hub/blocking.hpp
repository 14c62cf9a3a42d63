#pragma once

#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace norvexa::hub {

// Runs `work`, which may block its thread for a long time (hashing, launching, waiting for
// a program), on the pool for blocking work, and resumes the awaiting coroutine on its own
// executor (the worker that carries the connection) once it is done, so network threads
// never block.
template <class Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> run_blocking(boost::asio::thread_pool::executor_type pool,
                                                                 Work work) {
  using Result = std::invoke_result_t<Work&>;
  co_return co_await boost::asio::co_spawn(
      pool, [work = std::move(work)]() mutable -> boost::asio::awaitable<Result> { co_return work(); },
      boost::asio::use_awaitable);
}

}  // namespace norvexa::hub
