// Application information and the menu notifications.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "command/dispatcher.h"
#include "config/app_context.h"

namespace tw {

struct MemoryInfo {
  uint64_t available = 0;
  uint64_t used = 0;
};

// Reads MemTotal and MemAvailable (kB) from the text of /proc/meminfo; none when either is missing.
std::optional<MemoryInfo> parse_meminfo(std::string_view text);

// "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]".
std::string version_text(const SemanticVersion& v);

std::span<const Command> app_info_commands();

}  // namespace tw
