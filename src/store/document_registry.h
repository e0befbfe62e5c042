#pragma once

#include <mutex>

namespace tw {

// Grants of documents to windows, by document id.
struct DocumentRegistry {
  std::mutex mu;
};

}  // namespace tw
