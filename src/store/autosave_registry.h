#pragma once

#include <memory>
#include <mutex>

namespace tw {

// One autosave entry per window.
struct AutosaveRegistry {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
};

}  // namespace tw
