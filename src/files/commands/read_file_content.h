// Reading a granted document's text for the page, and cancelling that read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "command/dispatcher.h"
#include "files/text_format.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw::files {

// `read_file_content` and `cancel_file_read`.
std::span<const Command> read_commands();

// True only when `default_line_ending` holds exactly "crlf"; a missing or unreadable setting is lf.
bool default_line_ending_is_crlf(const AppStorage& storage);

// Test seam: runs on the blocking pool just before a read touches the file.
void set_before_file_read_hook(std::function<void()> hook);

}  // namespace tw::files
