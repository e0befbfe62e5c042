// Markdown to the preview's HTML: CommonMark with GFM tables, strikethrough and task lists, written by our
// own writer so that every block element carries `data-line` (the 1-based editor line where its source
// begins), then sanitised.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tw::markdown {

inline constexpr std::string_view kCancelledMessage = "Cancelled";

// The sanitised HTML, or "Cancelled" when `cancel` is seen set (before parsing, every 5000th event and
// after the last). An empty text succeeds even when `cancel` is already set.
Result<std::string> render_markdown_html(std::string_view content, const std::atomic<bool>& cancel);

// The writer's HTML before sanitising; what render_markdown_html hands to the sanitiser.
Result<std::string> write_markdown_html(std::string_view content, const std::atomic<bool>& cancel);

// Offsets at which lines begin: 0, then one past every LF (a CR is an ordinary byte).
std::vector<std::uint32_t> build_line_starts(std::string_view text);

// Appends ` data-line="N"`, N being the 1-based line of `offset`.
void write_data_line(std::string& out, const std::vector<std::uint32_t>& line_starts, std::uint32_t offset);

// & < > " become entities; everything else, the apostrophe included, is copied.
void escape_html_text(std::string& out, std::string_view text);
// " & ' become entities; everything else, < and > included, is copied and nothing is percent-encoded.
void escape_html_url(std::string& out, std::string_view text);

}  // namespace tw::markdown
