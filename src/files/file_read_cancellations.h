#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

// The cancel flag of each window's running file read.
struct FileReadCancellations {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> by_window;
};

}  // namespace tw
