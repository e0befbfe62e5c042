#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tw {

struct TransformationRun;

// Running transformations by request id, for cancellation.
struct TransformationRegistry {
  std::mutex mu;
  std::unordered_map<uint64_t, std::shared_ptr<TransformationRun>> runs;
};

}  // namespace tw
