#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tw {

// One run's cancel flag. The entry is the run's own token: a finishing run removes the entry only while
// it still holds this object, so a newer run that reused the request id stays cancellable.
struct TransformationRun {
  std::atomic<bool> cancelled{false};
};

// Running transformations by request id, for cancellation.
struct TransformationRegistry {
  std::mutex mu;
  std::unordered_map<uint64_t, std::shared_ptr<TransformationRun>> runs;
};

}  // namespace tw
