// A mutex that Clang's thread-safety analysis understands (libstdc++'s std::mutex carries no
// annotations), and the macros that name what it guards. Under GCC the macros are empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TW_THREAD_ANNOTATION(x)
#endif

#define TW_CAPABILITY(name) TW_THREAD_ANNOTATION(capability(name))
#define TW_SCOPED_CAPABILITY TW_THREAD_ANNOTATION(scoped_lockable)
#define TW_GUARDED_BY(mu) TW_THREAD_ANNOTATION(guarded_by(mu))
#define TW_REQUIRES(...) TW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TW_EXCLUDES(...) TW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TW_ACQUIRE(...) TW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TW_RELEASE(...) TW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace tw {

class TW_CAPABILITY("mutex") Mutex {
 public:
  void lock() TW_ACQUIRE() { mu_.lock(); }
  void unlock() TW_RELEASE() { mu_.unlock(); }

 private:
  friend class UniqueMutexLock;
  std::mutex mu_;
};

// Holds the mutex for its scope.
class TW_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) TW_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() TW_RELEASE() { mu_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

// Holds the mutex for its scope like MutexLock, may let it go and take it again, and lets a condition
// variable release it while waiting. The analysis sees a predicate as a function of its own, so one that
// reads guarded fields says it runs under the lock: [&]() TW_REQUIRES(mu_) { return !queue_.empty(); }.
class TW_SCOPED_CAPABILITY UniqueMutexLock {
 public:
  explicit UniqueMutexLock(Mutex& mu) TW_ACQUIRE(mu) : lock_(mu.mu_) {}
  ~UniqueMutexLock() TW_RELEASE() {}
  UniqueMutexLock(const UniqueMutexLock&) = delete;
  UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

  void lock() TW_ACQUIRE() { lock_.lock(); }
  void unlock() TW_RELEASE() { lock_.unlock(); }

  void wait(std::condition_variable& cv) { cv.wait(lock_); }
  template <class Ready>
  void wait(std::condition_variable& cv, Ready ready) {
    cv.wait(lock_, ready);
  }
  template <class Clock, class Duration>
  std::cv_status wait_until(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& deadline) {
    return cv.wait_until(lock_, deadline);
  }
  // False when the time ran out with `ready` still false.
  template <class Rep, class Period, class Ready>
  bool wait_for(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& timeout, Ready ready) {
    return cv.wait_for(lock_, timeout, ready);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace tw
