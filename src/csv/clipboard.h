// Plain-text writes to the system clipboard, shared by the CSV copy and the chunked clipboard copy.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "platform/app.h"

namespace tw {

// Writes plain text to the system clipboard (every LF -> CR LF first when asked, so CR LF becomes
// CR CR LF); the UTF-8 length written. Runs on the calling thread: callers run it on the blocking pool.
Result<uint64_t> write_clipboard_text(App& app, std::string text, bool convert_to_crlf);

}  // namespace tw
