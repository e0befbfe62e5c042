#include "platform/runtime.h"

#include <algorithm>

namespace tw {
namespace {

size_t worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

ElasticPool::ElasticPool(std::string name, size_t keep, size_t max_threads,
                         std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)), keep_(keep), max_threads_(std::max<size_t>(max_threads, 1)),
      idle_timeout_(idle_timeout) {}

ElasticPool::~ElasticPool() {
  UniqueMutexLock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  lock.wait(exited_cv_, [&]() TW_REQUIRES(mu_) { return threads_ == 0; });
}

bool ElasticPool::post(std::function<void()> job) {
  MutexLock lock(mu_);
  if (stopping_) return false;
  queue_.push_back(std::move(job));
  // Every idle thread may already be claimed by earlier queued jobs: start one more when the queue
  // is longer than the idle threads can take.
  if (queue_.size() > idle_ && threads_ < max_threads_) {
    ++threads_;
    std::thread(&ElasticPool::worker_loop, this).detach();
  } else {
    cv_.notify_one();
  }
  return true;
}

size_t ElasticPool::thread_count() const {
  MutexLock lock(mu_);
  return threads_;
}

void ElasticPool::worker_loop() {
  UniqueMutexLock lock(mu_);
  for (;;) {
    while (queue_.empty()) {
      if (stopping_) {
        if (--threads_ == 0) exited_cv_.notify_all();
        return;
      }
      ++idle_;
      bool woke = lock.wait_for(cv_, idle_timeout_, [&]() TW_REQUIRES(mu_) { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke && threads_ > keep_ && !stopping_) {
        if (--threads_ == 0) exited_cv_.notify_all();
        return;
      }
    }
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

TimerQueue::TimerQueue() : thread_(&TimerQueue::loop, this) {}

TimerQueue::~TimerQueue() {
  {
    MutexLock lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void TimerQueue::add(std::chrono::steady_clock::time_point deadline, std::function<void()> wake) {
  MutexLock lock(mu_);
  if (stopping_) {
    wake();
    return;
  }
  heap_.push_back({deadline, seq_++, std::move(wake)});
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  cv_.notify_all();
}

void TimerQueue::loop() {
  UniqueMutexLock lock(mu_);
  for (;;) {
    if (stopping_) {
      for (auto& e : heap_) e.wake();
      heap_.clear();
      return;
    }
    if (heap_.empty()) {
      lock.wait(cv_);
      continue;
    }
    auto deadline = heap_.front().deadline;
    if (std::chrono::steady_clock::now() < deadline) {
      lock.wait_until(cv_, deadline);
      continue;
    }
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    auto wake = std::move(heap_.back().wake);
    heap_.pop_back();
    lock.unlock();
    wake();
    lock.lock();
  }
}

// Command tasks wait without a thread, so a fixed set of workers serves any number of them; only the
// blocking pool grows with the work that really blocks.
Runtime::Runtime()
    : workers_(std::make_unique<ElasticPool>("tarnwick-worker", worker_count(), worker_count())),
      blocking_(std::make_unique<ElasticPool>("tarnwick-blocking", 0, 512)),
      timers_(std::make_unique<TimerQueue>()) {}

// Sleepers wake first, then blocking work finishes and hands its results to the workers.
Runtime::~Runtime() {
  timers_.reset();
  blocking_.reset();
  workers_.reset();
}

bool Runtime::spawn(std::function<void()> task) { return workers_->post(std::move(task)); }

void Runtime::resume_on_workers(std::coroutine_handle<> h) {
  if (!workers_ || !workers_->post([h] { h.resume(); })) h.resume();
}

namespace {

detail::Detached run_detached(Task<void> task) { co_await task; }

}  // namespace

void Runtime::spawn(Task<void> task) {
  auto holder = std::make_shared<Task<void>>(std::move(task));
  // A task the pool refuses is destroyed unstarted; what its frame owns (a request) is released then.
  workers_->post([holder] { run_detached(std::move(*holder)); });
}

}  // namespace tw
