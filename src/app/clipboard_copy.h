// Copies of very large texts: the page sends the UTF-8 bytes in numbered raw-byte chunks, the core
// assembles them per window (ClipboardCopyRegistry) and writes the whole to the clipboard.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "app/shell_state.h"
#include "common/result.h"

namespace tw {

inline constexpr size_t kMaxClipboardChunkBytes = 8'388'608;
inline constexpr size_t kMaxClipboardCopyBytes = 536'870'912;

// A required header: absent or with bytes outside visible ASCII and tab fails with the header's message.
Result<std::string> parse_clipboard_headers(const std::map<std::string, std::string>& headers, const std::string& name);
// True only for a present header whose value is exactly "1".
bool clipboard_header_flag(const std::map<std::string, std::string>& headers, const std::string& name);

}  // namespace tw
