// The time autosave runs on: the entries' instants, the worker's 500 ms sleep and the close flush's
// 50 ms tick. Production uses the monotonic clock and the runtime's timers; tests substitute a manual
// clock and move time themselves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "common/mutex.h"
#include "platform/runtime.h"
#include "platform/task.h"

namespace tw {

class AutosaveClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~AutosaveClock() = default;
  virtual TimePoint now() const = 0;
  // Blocks the calling plain thread (the worker) for `d`.
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
  // Suspends the calling task for `d` without holding a thread.
  virtual Task<void> sleep_task(Runtime& runtime, std::chrono::milliseconds d) = 0;
  // A plain thread that sleeps on this clock announces its start and its end, so that a manual clock
  // knows when every such thread is asleep again.
  virtual void thread_started() {}
  virtual void thread_finished() {}
};

class SteadyAutosaveClock final : public AutosaveClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override;
  Task<void> sleep_task(Runtime& runtime, std::chrono::milliseconds d) override;
};

// Time moves only through advance(). advance() returns once every thread that sleeps on the clock is
// asleep again (or finished), so a test sees the complete effect of each worker tick.
class ManualAutosaveClock final : public AutosaveClock {
 public:
  ManualAutosaveClock() = default;

  TimePoint now() const override;
  void sleep_for(std::chrono::milliseconds d) override;
  Task<void> sleep_task(Runtime& runtime, std::chrono::milliseconds d) override;
  void thread_started() override;
  void thread_finished() override;

  // Moves time on, wakes every sleeper whose deadline has come and waits for the sleeping threads to
  // settle. Suspended tasks are resumed on the runtime; use wait_for_tasks to see them asleep again.
  void advance(std::chrono::nanoseconds d);
  // Waits until `count` tasks sleep on the clock; false after `timeout` of real time.
  bool wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits until a plain thread sleeps on the clock; false after `timeout` of real time.
  bool wait_for_thread_asleep(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  struct Sleeper {
    TimePoint deadline;
    std::coroutine_handle<> handle;
    Runtime* runtime;
  };
  friend struct ManualSleepAwaiter;
  void add_task(TimePoint deadline, std::coroutine_handle<> h, Runtime* rt);

  struct ThreadSleep {
    TimePoint deadline;
    bool woken = false;
  };

  mutable Mutex mu_;
  mutable std::condition_variable cv_;
  TimePoint now_ TW_GUARDED_BY(mu_){std::chrono::hours(1)};  // far from the epoch: "no time" never looks like "now"
  std::size_t running_threads_ TW_GUARDED_BY(mu_) = 0;       // started and neither asleep nor finished
  std::vector<ThreadSleep*> sleeping_threads_ TW_GUARDED_BY(mu_);
  std::vector<Sleeper> tasks_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
