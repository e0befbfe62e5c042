// The saved state of each window, kept in ".window-state.json" in the application data directory.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tw {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowState {
  int width = 0;
  int height = 0;
  std::optional<int> x, y;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorated = true;
};

using WindowStates = std::map<std::string, WindowState>;

// An unreadable or malformed file reads as no saved state.
WindowStates load_window_states(const std::filesystem::path& file);
// Replaces the file atomically; failures are reported on stderr only (the state is a convenience).
void save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace tw
