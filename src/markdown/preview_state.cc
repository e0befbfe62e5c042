/*
 * Tracks at most one running render per window in a map guarded by a mutex; each entry pairs a
 * shared cancel flag with a unique number.
 */
#include "markdown/preview_state.h"

namespace tw {

MarkdownPreviewState::Registration MarkdownPreviewState::begin_render(const std::string& window) {
  std::lock_guard lock(mu_);
  Registration fresh{std::make_shared<std::atomic<bool>>(false), counter_.fetch_add(1)};
  auto [it, inserted] = renders_.try_emplace(window, fresh);
  if (!inserted) {
    // The old flag must be raised before its entry is overwritten.
    it->second.cancel->store(true, std::memory_order_relaxed);
    it->second = fresh;
  }
  return fresh;
}

void MarkdownPreviewState::end_render(const std::string& window, std::uint64_t number) {
  std::lock_guard lock(mu_);
  auto it = renders_.find(window);
  // The number keeps a late finish of render 3 from removing render 4.
  if (it != renders_.end() && it->second.number == number) renders_.erase(it);
}

void MarkdownPreviewState::cancel_render(const std::string& window) {
  std::lock_guard lock(mu_);
  auto it = renders_.find(window);
  if (it == renders_.end()) return;
  it->second.cancel->store(true, std::memory_order_relaxed);
  renders_.erase(it);
}

bool MarkdownPreviewState::has_render(const std::string& window) const {
  std::lock_guard lock(mu_);
  return renders_.contains(window);
}

}  // namespace tw
