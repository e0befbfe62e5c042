/*
 * Writes small JSON texts to a temporary file and checks what load_window_states makes of them.
 */
#include "platform/window_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tw {
namespace {

WindowStates read(const std::string& text) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("tw-window-state-" + std::to_string(getpid()) + ".json");
  // The unnamed stream is destroyed at the end of the statement, which flushes the text before it
  // is loaded.
  std::ofstream(file, std::ios::trunc) << text;
  WindowStates states = load_window_states(file);
  std::filesystem::remove(file);
  return states;
}

// A hand-edited file never stops the program: a field of the wrong type or out of range reads as absent.
TEST(WindowStateFile, FieldsOfTheWrongTypeReadAsAbsent) {
  const WindowStates states = read(
      R"({"a": {"width": "800", "height": 600}, "b": {"width": 1e300, "height": 600},)"
      R"( "c": {"width": 800.0, "height": 600, "x": 1.5, "y": 99999999999, "maximized": "yes", "visible": 0},)"
      R"( "d": {"width": 800, "height": 600, "x": -20, "y": 30, "fullscreen": true, "decorated": false}})");
  // "a" has a string as width and "b" a width out of range; without a usable width neither entry
  // is kept.
  ASSERT_EQ(states.size(), 2u);
  // 800.0 counts as the whole number 800, but 1.5 does not pass as a position. The 0 for visible
  // is no boolean, so visible keeps its default of true.
  const WindowState& c = states.at("c");
  EXPECT_EQ(c.width, 800);
  EXPECT_FALSE(c.x || c.y || c.maximized);
  EXPECT_TRUE(c.visible);
  const WindowState& d = states.at("d");
  EXPECT_EQ(d.x, -20);
  EXPECT_EQ(d.y, 30);
  EXPECT_TRUE(d.fullscreen && !d.decorated);
}

}  // namespace
}  // namespace tw
