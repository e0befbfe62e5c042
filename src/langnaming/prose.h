// The namer of plain text, e-mails and prompts, and of every language without a namer of its own:
// an e-mail's subject (or first body line), a prompt's role and task, else the text's key word.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "langnaming/registry.h"

namespace tw::langnaming {

// The raw name and whether the text read as an e-mail or a prompt (the kind means nothing without
// a name).
NamedWithKind name_prose_with_kind(std::string_view content);

// The same with the kind dropped: the rows email and prompt fix their suffix themselves.
std::optional<std::string> name_prose(std::string_view content);

// Up to four words of the text before its first line feed, comma, full stop or semicolon.
std::string first_words(std::string_view text);

// The prose namer's fixed patterns, for checking that each compiles.
std::span<const std::string_view> prose_patterns();

}  // namespace tw::langnaming
