#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/mutex.h"

namespace tw {

// One run's cancel flag. The entry is the run's own token: a finishing run removes the entry only while
// it still holds this object, so a newer run that reused the request id stays cancellable.
struct TransformationRun {
  std::atomic<bool> cancelled{false};
};

// Running transformations by request id, for cancellation. Its lock is its own.
class TransformationRegistry {
 public:
  // A new run under the id; an older run under this id can no longer be cancelled.
  std::shared_ptr<TransformationRun> start(std::uint64_t request_id) TW_EXCLUDES(mu_) {
    auto run = std::make_shared<TransformationRun>();
    MutexLock lock(mu_);
    runs_[request_id] = run;
    return run;
  }
  // Removes the id's entry only while it is still this run's.
  void finish(std::uint64_t request_id, const TransformationRun* run) TW_EXCLUDES(mu_) {
    MutexLock lock(mu_);
    auto it = runs_.find(request_id);
    if (it != runs_.end() && it->second.get() == run) runs_.erase(it);
  }
  // Raises the cancel flag of the run under the id, if any.
  void cancel(std::uint64_t request_id) TW_EXCLUDES(mu_) {
    MutexLock lock(mu_);
    if (auto it = runs_.find(request_id); it != runs_.end()) it->second->cancelled.store(true);
  }
  std::size_t running_count() TW_EXCLUDES(mu_) {
    MutexLock lock(mu_);
    return runs_.size();
  }

 private:
  Mutex mu_;
  std::unordered_map<std::uint64_t, std::shared_ptr<TransformationRun>> runs_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
