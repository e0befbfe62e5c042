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
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/mutex.h"
#include "common/result.h"
#include "platform/task.h"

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
  mutable Mutex mu_;
  std::condition_variable cv_;
  std::condition_variable exited_cv_;
  std::deque<std::function<void()>> queue_ TW_GUARDED_BY(mu_);
  size_t threads_ TW_GUARDED_BY(mu_) = 0;
  size_t idle_ TW_GUARDED_BY(mu_) = 0;
  bool stopping_ TW_GUARDED_BY(mu_) = false;
};

// Wakes suspended tasks at their deadlines.
class TimerQueue {
 public:
  TimerQueue();
  ~TimerQueue();  // wakes every sleeper at once
  void add(std::chrono::steady_clock::time_point deadline, std::function<void()> wake);

 private:
  void loop();
  struct Entry {
    std::chrono::steady_clock::time_point deadline;
    uint64_t seq;
    std::function<void()> wake;
    bool operator>(const Entry& o) const { return deadline != o.deadline ? deadline > o.deadline : seq > o.seq; }
  };
  Mutex mu_;
  std::condition_variable cv_;
  std::vector<Entry> heap_ TW_GUARDED_BY(mu_);
  uint64_t seq_ TW_GUARDED_BY(mu_) = 0;
  bool stopping_ TW_GUARDED_BY(mu_) = false;
  std::thread thread_;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // Runs a plain job on a worker thread.
  bool spawn(std::function<void()> task);
  // Starts a coroutine task on a worker thread and lets it run detached.
  void spawn(Task<void> task);

  // Continues the suspended coroutine on a worker thread (inline when the pool is shutting down).
  void resume_on_workers(std::coroutine_handle<> h);

  // co_await runtime.blocking("file write task", fn): runs fn on the blocking pool while the awaiting
  // task holds no thread; the result is fn's value, or "Failed to join <task name>: <cause>".
  // GCC 12 may destroy temporaries of a co_await expression twice: pass a literal name and a lambda
  // with reference captures, or make the awaiter a named local and co_await that.
  template <class F>
  auto blocking(std::string_view task_name, F&& fn);

  // co_await runtime.sleep(d): suspends the task for at least d without holding a thread.
  auto sleep(std::chrono::milliseconds d);

  // Runs `fn` on the blocking pool and waits for it. A job that throws or cannot be run becomes
  // "Failed to join <task name>: <cause>".
  template <class F>
  auto run_blocking(const std::string& task_name, F&& fn) -> Result<std::invoke_result_t<F>>;

  ElasticPool& workers() { return *workers_; }
  ElasticPool& blocking_pool() { return *blocking_; }

 private:
  std::unique_ptr<ElasticPool> workers_;
  std::unique_ptr<ElasticPool> blocking_;
  std::unique_ptr<TimerQueue> timers_;
};

namespace detail {

template <class F>
auto call_caught(const std::string& task_name, F& fn) -> Result<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  try {
    if constexpr (std::is_void_v<R>) {
      fn();
      return Result<void>();
    } else {
      return Result<R>(fn());
    }
  } catch (const std::exception& e) {
    return fail(Error::task_failed(task_name, e.what()));
  } catch (...) {
    return fail(Error::task_failed(task_name, "the task panicked"));
  }
}

}  // namespace detail

template <class F>
auto Runtime::blocking(std::string_view task_name, F&& fn) {
  using Fn = std::decay_t<F>;
  using R = std::invoke_result_t<Fn&>;
  struct Awaiter {
    Runtime* rt;
    std::string name;
    Fn fn;
    std::optional<Result<R>> out;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      bool posted = rt->blocking_->post([this, h] {
        out.emplace(detail::call_caught(name, fn));
        rt->resume_on_workers(h);
      });
      if (!posted) {
        out.emplace(fail(Error::task_failed(name, "the runtime is shutting down")));
        rt->resume_on_workers(h);
      }
    }
    Result<R> await_resume() { return std::move(*out); }
  };
  return Awaiter{this, std::string(task_name), Fn(std::forward<F>(fn)), std::nullopt};
}

inline auto Runtime::sleep(std::chrono::milliseconds d) {
  struct Awaiter {
    Runtime* rt;
    std::chrono::milliseconds d;
    bool await_ready() const noexcept { return d.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h) {
      rt->timers_->add(std::chrono::steady_clock::now() + d, [rt = rt, h] { rt->resume_on_workers(h); });
    }
    void await_resume() const noexcept {}
  };
  return Awaiter{this, d};
}

template <class F>
auto Runtime::run_blocking(const std::string& task_name, F&& fn) -> Result<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  std::future<R> future = task->get_future();
  if (!blocking_->post([task] { (*task)(); })) {  // NOLINT
    return fail(Error::task_failed(task_name, "the runtime is shutting down"));
  }
  try {
    if constexpr (std::is_void_v<R>) {
      future.get();
      return Result<void>();
    } else {
      return Result<R>(future.get());
    }
  } catch (const std::exception& e) {
    return fail(Error::task_failed(task_name, e.what()));
  } catch (...) {
    return fail(Error::task_failed(task_name, "the task panicked"));
  }
}

}  // namespace tw
