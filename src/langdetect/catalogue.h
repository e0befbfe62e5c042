// The fixed catalogue of the 43 languages detection can name, and the lists derived from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tw::langdetect {

enum class LanguageFamily : std::uint8_t { Prose = 0, Data = 1, Markup = 2, Code = 3, Shell = 4, Config = 5 };

struct WeightedPattern {
  std::string_view pattern;
  std::int32_t weight;
};

// A custom detector: true when the detection text is of its language. `truncated` tells that the
// content was cut to the detection byte limit.
using DetectorFn = bool (*)(std::string_view text, bool truncated);

// One catalogue row. Every text and list points into constant data that lives for the whole process.
struct LanguageProfile {
  std::string_view id;
  std::string_view label;  // the page's display label
  std::span<const std::string_view> extensions;  // with the leading ".", lower case
  std::span<const std::string_view> file_names;  // exact last path components, lower case
  std::span<const std::string_view> file_name_regexes;
  std::span<const std::string_view> shebang_regexes;
  std::span<const std::string_view> keywords;
  std::span<const std::string_view> builtins;
  std::span<const LanguageFamily> families;
  std::span<const WeightedPattern> strong_patterns;
  std::span<const WeightedPattern> medium_patterns;
  std::span<const std::string_view> negative_patterns;
  DetectorFn detector;
  std::optional<std::uint8_t> priority;
};

inline constexpr std::size_t kLanguageCount = 43;

// The 43 rows in table order, with the custom detectors built so far attached. Built once.
const std::array<LanguageProfile, kLanguageCount>& language_profiles();

// The 43 ids in table order.
std::span<const std::string_view> language_ids();

// `id` when it is a catalogue id, else "text". The returned view refers to the catalogue.
std::string_view canonical_language_id(std::string_view id);

// The catalogue's own id text for `id`, or nothing when `id` is not in the catalogue.
std::optional<std::string_view> find_language_id(std::string_view id);

}  // namespace tw::langdetect
