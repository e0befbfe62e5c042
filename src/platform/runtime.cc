#include "platform/runtime.h"

#include <algorithm>

namespace tw {

ElasticPool::ElasticPool(std::string name, size_t keep, size_t max_threads,
                         std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)), keep_(keep), max_threads_(std::max<size_t>(max_threads, 1)),
      idle_timeout_(idle_timeout) {}

ElasticPool::~ElasticPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  exited_cv_.wait(lock, [&] { return threads_ == 0; });
}

bool ElasticPool::post(std::function<void()> job) {
  std::lock_guard lock(mu_);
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
  std::lock_guard lock(mu_);
  return threads_;
}

void ElasticPool::worker_loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (queue_.empty()) {
      if (stopping_) {
        if (--threads_ == 0) exited_cv_.notify_all();
        return;
      }
      ++idle_;
      bool woke = cv_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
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

Runtime::Runtime()
    : workers_(std::make_unique<ElasticPool>("tarnwick-worker",
                                             std::max(2u, std::thread::hardware_concurrency()), 1024)),
      blocking_(std::make_unique<ElasticPool>("tarnwick-blocking", 0, 512)) {}

Runtime::~Runtime() = default;

bool Runtime::spawn(std::function<void()> task) { return workers_->post(std::move(task)); }

}  // namespace tw
