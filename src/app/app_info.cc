/*
 * Turns the kernel's memory report into byte counts and a semantic version into text. Reading is
 * kept apart from parsing, so the parser works on a plain string; it looks up two fields by name
 * and gives no result unless both are found.
 */
#include "app/app_info.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace tw {
namespace {

std::optional<uint64_t> meminfo_field(std::string_view text, std::string_view name) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The length test guards the index, and the colon test rejects longer names that share the
    // prefix.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    std::string_view rest = line.substr(name.size() + 1);
    size_t digits = rest.find_first_of("0123456789");
    if (digits == std::string_view::npos) return std::nullopt;
    uint64_t kb = 0;
    auto [ptr, ec] = std::from_chars(rest.data() + digits, rest.data() + rest.size(), kb);
    if (ec != std::errc()) return std::nullopt;
    // The kernel's kB are units of 1024 bytes: "MemTotal: 16 kB" gives 16384.
    return kb * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MemoryInfo> parse_meminfo(std::string_view text) {
  auto total = meminfo_field(text, "MemTotal");
  auto available = meminfo_field(text, "MemAvailable");
  if (!total || !available) return std::nullopt;
  // The subtraction is unsigned, so available at or above total gives 0 instead of wrapping.
  return MemoryInfo{*available, *total > *available ? *total - *available : 0};
}

std::optional<MemoryInfo> read_memory_info() {
  std::ifstream in("/proc/meminfo");
  std::stringstream text;
  text << in.rdbuf();
  return in ? parse_meminfo(text.str()) : std::nullopt;
}

std::string version_text(const SemanticVersion& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.prerelease.empty()) out += "-" + v.prerelease;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

}  // namespace tw
