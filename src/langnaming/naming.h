// Naming a text: the language (given or detected), the namer of that language over the first 5,000
// bytes, the slug and suffix, and the date-based stem when nothing usable was found. Pure computation
// apart from reading the clock; any thread may call, calls may overlap; nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.h"
#include "langnaming/registry.h"

namespace tw::langnaming {

inline constexpr std::size_t kNamerByteLimit = 5'000;
inline constexpr std::size_t kStemByteLimit = 60;
// Matches of one pattern looked at; later ones are never examined.
inline constexpr std::size_t kMatchesPerPattern = 3;

struct NameSuggestion {
  std::optional<std::string> stem;  // none: no usable name was found
  std::string language;             // the language naming used
};

struct SuggestedName {
  std::string filename;  // never empty
  std::string language;
};

// Milliseconds since the Unix epoch.
using UnixMillisClock = std::function<std::int64_t()>;

// `language_hint` empty or exactly "auto" detects from the whole content ("text" when undecided); any
// other hint is taken as the language id as given, even one without a row.
NameSuggestion suggest_name(std::string_view content, std::string_view language_hint);

// suggest_name, the default stem when there is no stem, then "." and the extension of the language's
// row (the default entry's "txt" for a language without one).
SuggestedName suggest_file_name(std::string_view content, std::string_view language_hint,
                                const UnixMillisClock& clock = now_unix_millis);

// The first kNamerByteLimit bytes, cut back to a character boundary.
std::string_view namer_input(std::string_view content);

// The candidates of a pattern namer over `content`, in order of discovery (pattern, then match).
std::vector<NameCandidate> run_pattern_namer(const PatternNamer& namer, std::string_view content);

// The slug of the raw name capped so that the suffix of `kind` still fits in kStemByteLimit bytes.
std::optional<std::string> finalize_file_stem(const std::optional<std::string>& raw_name, NameKind kind);

// "vellum-" with day, month, year, hour and minute in UTC, e.g. vellum-07-mar-2026-0905; a time
// before 1970 counts as the epoch.
std::string default_file_stem(std::int64_t unix_millis = now_unix_millis());

}  // namespace tw::langnaming
