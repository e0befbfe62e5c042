#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct PreviewRender;

// Each window's running preview render, and the render sequence.
struct MarkdownPreviewState {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<PreviewRender>> renders;
  std::atomic<uint64_t> sequence{0};
};

}  // namespace tw
