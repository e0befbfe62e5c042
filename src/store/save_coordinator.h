#pragma once

#include <mutex>

namespace tw {

// The per-path save locks.
struct SaveCoordinator {
  std::mutex mu;
};

}  // namespace tw
