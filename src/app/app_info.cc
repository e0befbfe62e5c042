#include "app/app_info.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "command/arguments.h"

namespace tw {
namespace {

std::optional<uint64_t> meminfo_field(std::string_view text, std::string_view name) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    std::string_view rest = line.substr(name.size() + 1);
    size_t digits = rest.find_first_of("0123456789");
    if (digits == std::string_view::npos) return std::nullopt;
    uint64_t kb = 0;
    auto [ptr, ec] = std::from_chars(rest.data() + digits, rest.data() + rest.size(), kb);
    if (ec != std::errc()) return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

Answer get_app_info(App& app, Request&) {
  const PackageInfo& package = app.context().package;
  Json out = Json::object();
  out["appName"] = package.name;
  out["appVersion"] = version_text(package.version);
  out["updatePolicy"] = "self-update";
  return Answer::ok(std::move(out));
}

Answer get_memory_info(App&, Request&) {
  std::ifstream in("/proc/meminfo");
  std::stringstream text;
  text << in.rdbuf();
  auto info = in ? parse_meminfo(text.str()) : std::nullopt;
  if (!info) return Answer::error("GlobalMemoryStatusEx failed");
  Json out = Json::object();
  out["available"] = info->available;
  out["used"] = info->used;
  return Answer::ok(std::move(out));
}

// The window draws its own menus, so these notifications only validate their argument.
Answer set_menu_word_wrap(App&, Request& req) {
  TW_ARG(checked, read_bool_argument("set_menu_word_wrap", "checked", req));
  (void)checked;
  return Answer::ok();
}

Answer set_menu_save_enabled(App&, Request& req) {
  TW_ARG(enabled, read_bool_argument("set_menu_save_enabled", "enabled", req));
  (void)enabled;
  return Answer::ok();
}

constexpr Command kCommands[] = {
    sync_command("get_app_info", get_app_info),
    sync_command("get_memory_info", get_memory_info),
    sync_command("set_menu_save_enabled", set_menu_save_enabled),
    sync_command("set_menu_word_wrap", set_menu_word_wrap),
};

}  // namespace

std::optional<MemoryInfo> parse_meminfo(std::string_view text) {
  auto total = meminfo_field(text, "MemTotal");
  auto available = meminfo_field(text, "MemAvailable");
  if (!total || !available) return std::nullopt;
  return MemoryInfo{*available, *total > *available ? *total - *available : 0};
}

std::string version_text(const SemanticVersion& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.prerelease.empty()) out += "-" + v.prerelease;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

std::span<const Command> app_info_commands() { return kCommands; }

}  // namespace tw
