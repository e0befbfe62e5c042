/*
 * Converts timespec values to whole Unix milliseconds, dropping the remaining nanoseconds: 5 s and
 * 1999999 ns give 5001.
 */
#include "common/time.h"

#include <chrono>

namespace tw {

int64_t now_unix_millis() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::optional<int64_t> file_time_millis(const struct timespec& ts) {
  if (ts.tv_sec < 0) return std::nullopt;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace tw
