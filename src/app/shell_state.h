// Shared objects of the application shell: external open, clipboard copies and the update flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tw {

// Paths waiting to be opened from outside, and whether a drain task is scheduled.
struct ExternalOpenState {
  std::mutex mu;
  bool drain_scheduled = false;
};

// Large clipboard copies in progress, by copy id.
struct ClipboardCopyRegistry {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
};

// 0 idle, 1 checking, 2 installing; set by compare-and-swap.
struct UpdateOperationState {
  std::atomic<uint8_t> state{0};
};

}  // namespace tw
