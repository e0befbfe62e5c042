// The cancel check of a running sidebar search, shared by the walk and the content search.
#pragma once

#include <atomic>

#include "common/result.h"

namespace tw::search {

inline constexpr char kSearchCancelled[] = "Search cancelled.";

// "Search cancelled." once the flag is set. The flag needs no ordering: a search notices it at its
// next check.
inline Status search_cancelled_error(const std::atomic<bool>& cancel) {
  if (cancel.load(std::memory_order_relaxed)) return fail(ErrorKind::kCancelled, kSearchCancelled);
  return {};
}

}  // namespace tw::search
