// Any bytes as ".window-state.json": reading never crashes or throws, and the states read, saved and
// read again are the same states.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window_state.h"

namespace {

// Walks both collections in step, so entries have to come in the same order as well as hold equal
// fields. The size check comes first because the loop tests only i against its end and would
// otherwise run j past the end of a shorter b.
bool same(const tw::WindowStates& a, const tw::WindowStates& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    const tw::WindowState &x = i->second, &y = j->second;
    if (i->first != j->first || x.width != y.width || x.height != y.height || x.x != y.x || x.y != y.y ||
        x.maximized != y.maximized || x.fullscreen != y.fullscreen || x.visible != y.visible ||
        x.decorated != y.decorated) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process and named after the process id, so fuzzers running side by side do not
  // overwrite each other's file.
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tw-window-state-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const auto file = dir / tw::kWindowStateFileName;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load below opens the same file.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const tw::WindowStates states = tw::load_window_states(file);
  for (const auto& [label, state] : states) {
    if (state.width <= 0 || state.height <= 0) __builtin_trap();
  }
  tw::save_window_states(file, states);
  if (!same(tw::load_window_states(file), states)) __builtin_trap();
  return 0;
}
