/*
 * Keeps at most one find scan for each window, behind a lock, and stores a finished count's scan
 * from within the run's finish call.
 */
#include "search/search_state.h"

#include <utility>

namespace tw {

void FindScans::put(const std::string& window, search::StoredFindScan scan) {
  // Built before locking, so the allocation does not hold up other windows.
  auto stored = std::make_shared<const search::StoredFindScan>(std::move(scan));
  MutexLock lock(mu_);
  by_window_[window] = std::move(stored);
}

void FindScans::forget(const std::string& window) {
  MutexLock lock(mu_);
  by_window_.erase(window);
}

// The caller shares ownership, so a later put or forget cannot free a scan still being read.
std::shared_ptr<const search::StoredFindScan> FindScans::get(const std::string& window) const {
  MutexLock lock(mu_);
  auto it = by_window_.find(window);
  return it == by_window_.end() ? nullptr : it->second;
}

namespace search {

void finish_find_run(EditorFindState& state, const std::string& window, std::uint64_t number, StoredFindScan scan) {
  (void)state.runs.finish(window, number, [&] { state.results.put(window, std::move(scan)); });
}

}  // namespace search
}  // namespace tw
