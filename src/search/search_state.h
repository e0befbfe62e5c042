// The editor find's shared objects: each window's running count and its kept scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "command/latest_request.h"
#include "common/mutex.h"
#include "search/find_stats.h"

namespace tw {

// Each window's last kept find scan; the lock is held only for the map operations.
class FindScans {
 public:
  void put(const std::string& window, search::StoredFindScan scan);
  void forget(const std::string& window);
  // Null when the window has no scan.
  std::shared_ptr<const search::StoredFindScan> get(const std::string& window) const;

 private:
  mutable Mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const search::StoredFindScan>> by_window_ TW_GUARDED_BY(mu_);
};

// Each window's running find scan and its last statistics. A count keeps its scan only while no later
// count or cancel of its window came.
struct EditorFindState {
  LatestRequests runs;
  FindScans results;
  // Set once before the first count; a test gives the counts a clock of its own.
  search::FindLimits limits;
};

namespace search {

// Unregisters the finished count and keeps its scan, only while it is still the window's latest: a
// count overtaken by a newer count or a cancel of its window leaves the stored scan alone.
void finish_find_run(EditorFindState& state, const std::string& window, std::uint64_t number, StoredFindScan scan);

}  // namespace search

}  // namespace tw
