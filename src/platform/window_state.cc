/*
 * Reads and writes window states as one JSON object keyed by window label. Loading is lenient: a
 * bad field falls back on its own, and an entry is dropped when it is not an object or lacks a
 * positive width and height. Saving writes the whole map to a sibling file and renames that over
 * the old one.
 */
#include "platform/window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tw {
namespace {

// A field of another type, or a number outside int, reads as absent: the file may have been edited by hand.
std::optional<int> int_field(const nlohmann::json& v, const char* key, bool integers_only = false) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number() || (integers_only && !it->is_number_integer())) return std::nullopt;
  const double value = it->get<double>();
  // The negated range also rejects NaN. It comes before the casts because converting a double
  // beyond int is undefined: 3000000000 reads as absent, while 800.7 becomes 800 unless only
  // integers are wanted.
  if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) return std::nullopt;
  return it->is_number_integer() ? static_cast<int>(it->get<std::int64_t>()) : static_cast<int>(value);
}

bool bool_field(const nlohmann::json& v, const char* key, bool fallback) {
  const auto it = v.find(key);
  return it != v.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

WindowStates load_window_states(const std::filesystem::path& file) {
  WindowStates out;
  std::ifstream in(file);
  if (!in) return out;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad syntax yields a discarded value, which is not an object and so gives
  // the empty result.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return out;
  for (auto& [label, v] : json.items()) {
    if (!v.is_object()) continue;
    WindowState s;
    s.width = int_field(v, "width").value_or(0);
    s.height = int_field(v, "height").value_or(0);
    s.x = int_field(v, "x", true);
    s.y = int_field(v, "y", true);
    s.maximized = bool_field(v, "maximized", false);
    s.fullscreen = bool_field(v, "fullscreen", false);
    s.visible = bool_field(v, "visible", true);
    s.decorated = bool_field(v, "decorated", true);
    if (s.width > 0 && s.height > 0) out[label] = s;
  }
  return out;
}

void save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [label, s] : states) {
    nlohmann::json v = {{"width", s.width},         {"height", s.height},   {"maximized", s.maximized},
                        {"fullscreen", s.fullscreen}, {"visible", s.visible}, {"decorated", s.decorated}};
    // An unset position gets no key, so it loads as unset again rather than as 0.
    if (s.x) v["x"] = *s.x;
    if (s.y) v["y"] = *s.y;
    json[label] = v;
  }
  std::string text = json.dump(2);
  auto tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A short write counts as a failure, which leaves the old file in place.
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Synced before the rename, or a crash could leave the final name on contents that never reached
  // the disk.
  if (fd >= 0) ok = (::fsync(fd) == 0) && ok, ::close(fd);
  if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::fprintf(stderr, "[Window State] could not save %s\n", file.c_str());
    ::unlink(tmp.c_str());
  }
}

}  // namespace tw
