// Application information: the version's text and the memory figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_context.h"

namespace tw {

struct MemoryInfo {
  uint64_t available = 0;
  uint64_t used = 0;
};

// Reads MemTotal and MemAvailable (kB) from the text of /proc/meminfo; none when either is missing.
std::optional<MemoryInfo> parse_meminfo(std::string_view text);
// The same, read from /proc/meminfo.
std::optional<MemoryInfo> read_memory_info();

// "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]".
std::string version_text(const SemanticVersion& v);

}  // namespace tw
