#include "platform/window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tw {

WindowStates load_window_states(const std::filesystem::path& file) {
  WindowStates out;
  std::ifstream in(file);
  if (!in) return out;
  std::stringstream text;
  text << in.rdbuf();
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return out;
  for (auto& [label, v] : json.items()) {
    if (!v.is_object()) continue;
    WindowState s;
    s.width = v.value("width", 0);
    s.height = v.value("height", 0);
    if (v.contains("x") && v["x"].is_number_integer()) s.x = v["x"].get<int>();
    if (v.contains("y") && v["y"].is_number_integer()) s.y = v["y"].get<int>();
    s.maximized = v.value("maximized", false);
    s.fullscreen = v.value("fullscreen", false);
    s.visible = v.value("visible", true);
    s.decorated = v.value("decorated", true);
    if (s.width > 0 && s.height > 0) out[label] = s;
  }
  return out;
}

void save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [label, s] : states) {
    nlohmann::json v = {{"width", s.width},         {"height", s.height},   {"maximized", s.maximized},
                        {"fullscreen", s.fullscreen}, {"visible", s.visible}, {"decorated", s.decorated}};
    if (s.x) v["x"] = *s.x;
    if (s.y) v["y"] = *s.y;
    json[label] = v;
  }
  std::string text = json.dump(2);
  auto tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ok = (::fsync(fd) == 0) && ok, ::close(fd);
  if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::fprintf(stderr, "[Window State] could not save %s\n", file.c_str());
    ::unlink(tmp.c_str());
  }
}

}  // namespace tw
