// Rendering and sanitising: never crashes, the render is what the sanitiser gives for the whole written
// text, and the sanitiser's output is a fixed point, both for the rendered Markdown and for the input read
// as raw HTML.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "markdown/markdown_preview.h"
#include "markdown/sanitize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> cancel{false};
  auto html = tw::markdown::render_markdown_html(text, cancel);
  if (!html.ok()) std::abort();
  auto written = tw::markdown::write_markdown_html(text, cancel);
  if (!written.ok() || tw::markdown::sanitize_preview_html(*written) != *html) std::abort();
  if (tw::markdown::sanitize_preview_html(*html) != *html) std::abort();
  const std::string raw = tw::markdown::sanitize_preview_html(text);
  if (tw::markdown::sanitize_preview_html(raw) != raw) std::abort();
  return 0;
}
