// The asynchronous runtime: a worker pool for command tasks and a blocking pool for file, database,
// dialog and parsing work. Both pools are elastic: a task that waits (a save lock, a timer, awaited
// blocking work) holds its thread, and the pool starts another thread whenever every thread is busy,
// so waiting tasks never starve the ones that would release them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/result.h"

namespace tw {

class ElasticPool {
 public:
  // `keep` threads stay alive when idle; idle threads above that end after `idle_timeout`.
  ElasticPool(std::string name, size_t keep, size_t max_threads,
              std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~ElasticPool();  // finishes queued work, then joins every thread
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Queues the job. Returns false when the pool is shutting down (the job is dropped unrun).
  bool post(std::function<void()> job);

  size_t thread_count() const;

 private:
  void worker_loop();

  std::string name_;
  size_t keep_;
  size_t max_threads_;
  std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable exited_cv_;
  std::deque<std::function<void()>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // Runs a command task on a worker thread.
  bool spawn(std::function<void()> task);

  // Runs `fn` on the blocking pool and waits for it. A job that throws or cannot be run becomes
  // "Failed to join <task name>: <cause>".
  template <class F>
  auto run_blocking(const std::string& task_name, F&& fn) -> Result<std::invoke_result_t<F>>;

  ElasticPool& workers() { return *workers_; }
  ElasticPool& blocking() { return *blocking_; }

 private:
  std::unique_ptr<ElasticPool> workers_;
  std::unique_ptr<ElasticPool> blocking_;
};

template <class F>
auto Runtime::run_blocking(const std::string& task_name, F&& fn) -> Result<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  std::future<R> future = task->get_future();
  if (!blocking_->post([task] { (*task)(); })) {
    return fail("Failed to join " + task_name + ": the runtime is shutting down");
  }
  try {
    if constexpr (std::is_void_v<R>) {
      future.get();
      return Result<void>();
    } else {
      return Result<R>(future.get());
    }
  } catch (const std::exception& e) {
    return fail("Failed to join " + task_name + ": " + e.what());
  } catch (...) {
    return fail("Failed to join " + task_name + ": the task panicked");
  }
}

}  // namespace tw
