// A fair mutex for coroutine tasks: a waiter is suspended (holding no thread) and resumed on the
// runtime's workers when ownership passes to it, in arrival order.
#pragma once

#include <coroutine>
#include <deque>
#include <utility>

#include "common/mutex.h"
#include "platform/runtime.h"

namespace tw {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Released however the holder ends, so a failing holder never leaves the lock taken.
    ~Guard() { release(); }
    void release() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  explicit AsyncMutex(Runtime& rt) : rt_(&rt) {}

  // co_await mutex.lock() gives a Guard that owns the mutex.
  auto lock() {
    struct Awaiter {
      AsyncMutex* m;
      bool await_ready() {
        MutexLock l(m->mu_);
        if (m->locked_) return false;
        m->locked_ = true;
        return true;
      }
      bool await_suspend(std::coroutine_handle<> h) {
        MutexLock l(m->mu_);
        if (!m->locked_) {  // released between the two checks
          m->locked_ = true;
          return false;
        }
        m->waiters_.push_back(h);
        return true;
      }
      Guard await_resume() { return Guard(m); }
    };
    return Awaiter{this};
  }

  bool try_lock() {
    MutexLock l(mu_);
    if (locked_) return false;
    locked_ = true;
    return true;
  }

  bool locked() const {
    MutexLock l(mu_);
    return locked_;
  }

  size_t waiting() const {
    MutexLock l(mu_);
    return waiters_.size();
  }

 private:
  void unlock() {
    std::coroutine_handle<> next;
    {
      MutexLock l(mu_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = waiters_.front();  // ownership passes directly: no barging
      waiters_.pop_front();
    }
    rt_->resume_on_workers(next);
  }

  Runtime* rt_;
  mutable Mutex mu_;
  bool locked_ TW_GUARDED_BY(mu_) = false;
  std::deque<std::coroutine_handle<>> waiters_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
