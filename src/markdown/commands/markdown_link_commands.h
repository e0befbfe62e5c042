// `open_markdown_link`: a link clicked in the preview is opened outside the program only after the
// guards of markdown/markdown_links.h and the user's confirmation of the exact destination.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::markdown {

std::span<const Command> markdown_link_commands();

}  // namespace tw::markdown
