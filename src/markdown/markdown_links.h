// `open_markdown_link`: a link clicked in the preview is opened outside the program only after the
// guards below and the user's confirmation of the exact destination.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "command/dispatcher.h"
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

// The resolved file is still the same regular file at the same canonical path.
Status recheck_linked_file(const std::filesystem::path& path);

std::span<const Command> markdown_link_commands();

}  // namespace tw::markdown
