// The user's search pattern compiled for the linear-time engine: a regular expression as typed, or a
// literal term escaped. Shared by the content search and the highlighting.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "common/result.h"

namespace tw::search {

// A backslash before each of \ . + * ? ( ) | [ ] { } ^ $; everything else unchanged.
std::string escape_literal_term(std::string_view term);

// Compiles `pattern` (UTF-8, case-insensitive unless `case_sensitive`); with `whole_word` it is first
// wrapped as "\b(?:" + pattern + ")\b". The error is the engine's text.
Result<std::unique_ptr<RE2>> compile_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word);

}  // namespace tw::search
