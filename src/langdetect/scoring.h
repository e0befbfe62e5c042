// Weighing the language profiles against a detection text and picking the winner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "langdetect/catalogue.h"
#include "langdetect/regex.h"

namespace tw::langdetect {

struct CompiledPattern {
  std::unique_ptr<Regex> regex;
  std::int32_t weight;
};

struct CompiledProfile {
  std::vector<CompiledPattern> strong;
  std::vector<CompiledPattern> medium;
  std::vector<std::unique_ptr<Regex>> negative;
  std::string_view id;
  std::span<const LanguageFamily> families;
  std::span<const std::string_view> keywords;
  std::span<const std::string_view> builtins;
  // Keywords and builtins in full lower case, keywords first, duplicates kept.
  std::vector<std::string> vocabulary;
  // Strong, then medium, then negative patterns, asked in one scan.
  RegexSet all_patterns;
};

struct ProfileScore {
  std::string_view id;
  std::int32_t strong_score = 0;
  std::int32_t medium_score = 0;
  std::int32_t keyword_score = 0;
  std::int32_t total_score = 0;
};

// Every profile with a strong or medium pattern, in catalogue order. Built once.
const std::vector<CompiledProfile>& compiled_profiles();

// The distinct identifiers ("[a-zA-Z_][\w]*" matches, Unicode \w) of a text, fully lower-cased.
std::unordered_set<std::string> identifier_set(std::string_view text);

// REQUIRES: `families` is non-empty. The profiles that scored enough, best first (stable).
std::vector<ProfileScore> score_profiles(std::string_view text, std::span<const LanguageFamily> families);

// The score of one profile from the weights of its matching strong and medium patterns and its keyword
// hits; nothing when it does not score enough to be ranked.
std::optional<ProfileScore> tally_profile(std::string_view id, std::int32_t strong_sum, std::int32_t medium_sum,
                                          std::int32_t hits);

// REQUIRES: `scores` is non-empty, in the order score_profiles gives.
std::optional<std::string_view> pick_best_profile(std::span<const ProfileScore> scores);

}  // namespace tw::langdetect
