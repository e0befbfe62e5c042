// The guards a link clicked in the preview passes before it is opened outside the program; the command
// then asks the user to confirm the exact destination.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "text/url.h"

namespace tw::markdown {

inline constexpr std::size_t kMaxLinkBytes = 8192;

// True when the text holds a control character or a bidirectional mark, embedding, override or isolate.
bool has_unsafe_display_characters(std::string_view text);

// Removes the attach and attachment parameters of a mailto URL's query (names compared without letter
// case, after percent-decoding); a query left empty goes. Other URLs are left alone.
void drop_mailto_attachments(text::Url& url);

// The canonical path of the regular, non-link file that a relative link of the document names.
Result<std::filesystem::path> resolve_relative_markdown_link(const std::filesystem::path& document_path,
                                                             std::string_view href);

// Whether the desktop would run the resolved file instead of showing it.
Result<bool> linked_file_launches_program(const std::filesystem::path& path);

// The resolved file is still the same regular file at the same canonical path.
Status recheck_linked_file(const std::filesystem::path& path);

}  // namespace tw::markdown
