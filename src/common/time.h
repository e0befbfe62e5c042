#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tw {

// Milliseconds since the Unix epoch from the precise system clock; a clock before the epoch gives 0.
int64_t now_unix_millis();

// A file time as milliseconds since the epoch; none for a time before the epoch.
std::optional<int64_t> file_time_millis(const struct timespec& ts);

}  // namespace tw
