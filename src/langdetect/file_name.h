// Naming a language from a file name alone, or from a "#!" first line.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "langdetect/regex.h"

namespace tw::langdetect {

// The language that a file name (a bare name or a path with "/" or "\" separators) determines: exact
// file names first, then file-name patterns, then the extension. Reads no content, never fails. The id
// refers to the catalogue.
std::optional<std::string_view> detect_from_file_name(std::string_view file_name);

// REQUIRES: `first_line` begins with "#!". The first shebang pattern (catalogue order) that matches the
// trimmed line names the language.
std::optional<std::string_view> detect_from_shebang(std::string_view first_line);

struct NamedPattern {
  std::unique_ptr<Regex> regex;
  std::string_view id;
};

// The derived lists, in catalogue order.
const std::vector<std::pair<std::string_view, std::string_view>>& file_name_index();
const std::vector<std::pair<std::string_view, std::string_view>>& extension_index();
const std::vector<NamedPattern>& file_name_patterns();
const std::vector<NamedPattern>& shebang_patterns();

// Translates `source` or stops the process with "[{id}] {what} `{source}`: {error}": the catalogue's
// patterns are fixed, so a failure is a defect of the build, not an input condition. The engines build
// their programs on first use (the tests compile every built-in pattern in both).
std::unique_ptr<Regex> compile_or_die(std::string_view id, std::string_view what, std::string_view source);

}  // namespace tw::langdetect
