#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

// Each window's running preview render: at most one, and a newer one cancels the older.
class MarkdownPreviewState {
 public:
  struct Registration {
    std::shared_ptr<std::atomic<bool>> cancel;
    std::uint64_t number = 0;
  };

  // Registers a new render of the window under the next render number; the window's previous render,
  // if still registered, is cancelled and replaced.
  Registration begin_render(const std::string& window);
  // Removes the window's registration while it is still that render's; a newer one stays.
  void end_render(const std::string& window, std::uint64_t number);
  // Removes the window's registration, if any, and cancels its render.
  void cancel_render(const std::string& window);
  bool has_render(const std::string& window) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, Registration> renders_;
  std::atomic<std::uint64_t> counter_{0};
};

}  // namespace tw
