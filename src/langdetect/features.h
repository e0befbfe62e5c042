// Measuring a detection text and turning the measurements into six content-family scores.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "langdetect/catalogue.h"

namespace tw::langdetect {

struct ContentFeatures {
  std::size_t non_empty_line_count = 0;
  std::size_t word_count = 0;
  double function_word_ratio = 0;
  std::size_t contraction_count = 0;
  double question_line_ratio = 0;
  double words_per_line = 0;
  bool has_greeting = false;
  bool has_sign_off = false;
  double pronoun_ratio = 0;
  double sql_line_ratio = 0;
  double semicolon_line_ratio = 0;
  double brace_line_ratio = 0;
  std::size_t import_count = 0;
  std::size_t definition_count = 0;
  double operator_ratio = 0;
  std::size_t call_line_count = 0;
  std::size_t block_end_count = 0;
  double key_value_line_ratio = 0;
  std::size_t max_indent = 0;
  bool brackets_balanced = false;
  std::size_t section_count = 0;
  double tag_ratio = 0;
  std::size_t pipe_count = 0;
  std::size_t redirect_count = 0;
  std::size_t env_ref_count = 0;
};

struct FamilyScore {
  LanguageFamily family;
  double score;
};

// REQUIRES: `text` is a non-empty trimmed detection text.
ContentFeatures compute_content_features(std::string_view text);

// The families scoring above zero, best first; equal scores keep the order Prose, Code, Data, Markup,
// Shell, Config.
std::vector<FamilyScore> compute_family_scores(const ContentFeatures& features);

// The clear winner alone, or every scored family when the top two are within 0.25.
std::vector<LanguageFamily> select_families(const std::vector<FamilyScore>& scores);

// The bracket scan: quoted stretches are skipped and no counter may drop below zero.
bool brackets_balanced(std::string_view text);

}  // namespace tw::langdetect
