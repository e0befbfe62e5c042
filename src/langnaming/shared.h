// What every namer shares: the candidate type and its choice, the generic-name filter, the slug that
// turns a raw name into a file stem, and the compiled form of a namer's fixed patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdetect/regex.h"

namespace tw::langnaming {

// How a name ends: e-mails and prompts carry a suffix after the slug.
enum class NameKind : std::uint8_t { kPlain = 0, kEmail = 1, kPrompt = 2 };

struct NameCandidate {
  std::string name;  // exactly as the namer found it
  std::uint8_t score = 0;
};

// Names too common to tell one text from another ("main", "init", "test", ...); exact, case-sensitive.
bool is_generic_name(std::string_view name);

// Highest score first, ties in order of discovery (the list is sorted in place); the first name that
// is not generic, or none.
std::optional<std::string> best_candidate(std::vector<NameCandidate>& candidates);

// A lower-case, hyphen-separated stem of at most `cap` bytes with no leading digit and no repeated
// word; none when nothing of the name is left.
std::optional<std::string> slugify_name(std::string_view name, std::size_t cap);

// A fixed pattern compiled once per process and shared by every thread; null when it does not compile
// (a namer then treats it as matching nothing).
const langdetect::Regex* compiled_pattern(std::string_view source);

// Searches with a fixed pattern; the engine is chosen for the text searched, so \w and \b keep their
// Unicode meaning. A pattern that does not compile matches nothing.
bool pattern_found(std::string_view pattern, std::string_view text);
std::optional<std::string_view> first_capture(std::string_view pattern, std::string_view text, int group = 1);
// Non-overlapping matches left to right, at most `limit`; `visit` gets the whole match and group 1
// (none when it did not take part).
void for_each_match(std::string_view pattern, std::string_view text, std::size_t limit,
                    const std::function<void(std::string_view, std::optional<std::string_view>)>& visit);
// The same with groups 1 and 2.
void for_each_match_groups(
    std::string_view pattern, std::string_view text, std::size_t limit,
    const std::function<void(std::string_view, std::optional<std::string_view>, std::optional<std::string_view>)>& visit);
std::size_t count_matches(std::string_view pattern, std::string_view text);
// Every match replaced by what `replacement` makes of it (given group 1, or an empty view).
std::string replace_matches(std::string_view pattern, std::string_view text,
                            const std::function<std::string(std::string_view)>& replacement);

}  // namespace tw::langnaming
