/*
 * Gives autosave either real time, where sleeps block or suspend for the given span, or a manual
 * time that stands still between calls of advance(). On the manual clock, mu_ guards the time,
 * both lists of sleepers and the count of running threads, and waiters watch these through cv_. A
 * plain thread must call thread_started() before its first sleep_for(), which takes it off the
 * count, and thread_finished() at its end.
 */
#include "store/autosave_clock.h"

#include <algorithm>
#include <thread>

namespace tw {

void SteadyAutosaveClock::sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

Task<void> SteadyAutosaveClock::sleep_task(Runtime& runtime, std::chrono::milliseconds d) {
  co_await runtime.sleep(d);
}

AutosaveClock::TimePoint ManualAutosaveClock::now() const {
  MutexLock lock(mu_);
  return now_;
}

void ManualAutosaveClock::thread_started() {
  MutexLock lock(mu_);
  ++running_threads_;
}

void ManualAutosaveClock::thread_finished() {
  MutexLock lock(mu_);
  --running_threads_;
  cv_.notify_all();
}

void ManualAutosaveClock::sleep_for(std::chrono::milliseconds d) {
  UniqueMutexLock lock(mu_);
  // This record lives on the sleeping thread's stack. advance() drops its pointer from the list
  // under the lock, before this function can return.
  ThreadSleep sleep{now_ + d};
  sleeping_threads_.push_back(&sleep);
  --running_threads_;
  cv_.notify_all();
  lock.wait(cv_, [&] { return sleep.woken; });  // advance() counted this thread as running again
}

struct ManualSleepAwaiter {
  ManualAutosaveClock* clock;
  Runtime* runtime;
  std::chrono::milliseconds d;
  bool await_ready() const noexcept { return false; }
  // Nothing may follow add_task() here: once the handle is listed, advance() can resume the
  // coroutine on another thread.
  void await_suspend(std::coroutine_handle<> h) { clock->add_task(clock->now() + d, h, runtime); }
  void await_resume() const noexcept {}
};

void ManualAutosaveClock::add_task(TimePoint deadline, std::coroutine_handle<> h, Runtime* rt) {
  MutexLock lock(mu_);
  tasks_.push_back({deadline, h, rt});
  cv_.notify_all();
}

Task<void> ManualAutosaveClock::sleep_task(Runtime& runtime, std::chrono::milliseconds d) {
  co_await ManualSleepAwaiter{this, &runtime, d};
}

void ManualAutosaveClock::advance(std::chrono::nanoseconds d) {
  std::vector<Sleeper> due;
  UniqueMutexLock lock(mu_);
  now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
  std::erase_if(sleeping_threads_, [&](ThreadSleep* s) TW_REQUIRES(mu_) {
    if (s->deadline > now_) return false;
    s->woken = true;
    // Counted before the thread really wakes, so the wait at the end of advance() can't pass on an
    // old zero.
    ++running_threads_;
    return true;
  });
  std::erase_if(tasks_, [&](const Sleeper& s) TW_REQUIRES(mu_) {
    if (s.deadline > now_) return false;
    due.push_back(s);
    return true;
  });
  cv_.notify_all();
  // Released first because a resumed task that sleeps again takes this lock in add_task().
  lock.unlock();
  for (auto& s : due) s.runtime->resume_on_workers(s.handle);
  lock.lock();
  lock.wait(cv_, [&]() TW_REQUIRES(mu_) { return running_threads_ == 0; });
}

bool ManualAutosaveClock::wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout) const {
  UniqueMutexLock lock(mu_);
  return lock.wait_for(cv_, timeout, [&]() TW_REQUIRES(mu_) { return tasks_.size() >= count; });
}

bool ManualAutosaveClock::wait_for_thread_asleep(std::chrono::milliseconds timeout) const {
  UniqueMutexLock lock(mu_);
  // The count is also zero before a thread has started, hence the check for a sleeper.
  return lock.wait_for(cv_, timeout, [&]() TW_REQUIRES(mu_) { return !sleeping_threads_.empty() && running_threads_ == 0; });
}

}  // namespace tw
