/*
 * Scores language profiles against a text and picks a winner. Each profile's strong, medium and
 * negative patterns are compiled once into a shared list and asked together through one RegexSet,
 * so a match is known only by its index, and the order fixed at compile time is what scoring later
 * decodes. Scoring adds pattern weights and vocabulary hits, drops weak profiles and sorts the
 * rest; the pick then looks at the first two entries only, so it depends on that sort.
 */
#include "langdetect/scoring.h"

#include <algorithm>
#include <array>
#include <utility>

#include "langdetect/file_name.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// The first name of a pair wins over the second when both hold the top two places, even with the
// lower total. The rule needs a strong score above zero: cpp with strong 2 and total 5 beats c
// with total 9, but cpp with strong 0 does not.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPreferredPairs = {{
    {"typescript", "javascript"},
    {"angular", "typescript"},
    {"angular", "javascript"},
    {"cpp", "c"},
    {"kotlin", "java"},
    // The objectivecpp profile's strong patterns are Objective-C's own; objectivec survives only text
    // without C++ traces (namespace, std::, template veto it), and such text is Objective-C.
    {"objectivec", "objectivecpp"},
}};

CompiledPattern compile_weighted_pattern(std::string_view id, const WeightedPattern& pattern) {
  return {compile_or_die(id, "bad pattern", pattern.pattern), pattern.weight};
}

// The push order into `members` fixes the index layout that score_profiles relies on: strong, then
// medium, then negative. The raw pointers stay valid when the vectors move into the result,
// because each Regex lives on the heap behind its unique_ptr.
CompiledProfile compile_profile(const LanguageProfile& p) {
  std::vector<CompiledPattern> strong, medium;
  std::vector<std::unique_ptr<Regex>> negative;
  std::vector<const Regex*> members;
  for (const WeightedPattern& w : p.strong_patterns) strong.push_back(compile_weighted_pattern(p.id, w));
  for (const WeightedPattern& w : p.medium_patterns) medium.push_back(compile_weighted_pattern(p.id, w));
  for (std::string_view source : p.negative_patterns) negative.push_back(compile_or_die(p.id, "bad pattern", source));
  for (const CompiledPattern& c : strong) members.push_back(c.regex.get());
  for (const CompiledPattern& c : medium) members.push_back(c.regex.get());
  for (const auto& r : negative) members.push_back(r.get());
  std::vector<std::string> vocabulary;
  for (std::string_view word : p.keywords) vocabulary.push_back(to_lower(word));
  for (std::string_view word : p.builtins) vocabulary.push_back(to_lower(word));
  return CompiledProfile{std::move(strong), std::move(medium), std::move(negative), p.id, p.families,
                         p.keywords,        p.builtins,        std::move(vocabulary), RegexSet(std::move(members))};
}

// An empty list on either side shares nothing, so a profile without families is never scored.
bool shares_family(std::span<const LanguageFamily> a, std::span<const LanguageFamily> b) {
  return std::any_of(a.begin(), a.end(), [&](LanguageFamily f) { return std::find(b.begin(), b.end(), f) != b.end(); });
}

bool is_identifier_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

}  // namespace

const std::vector<CompiledProfile>& compiled_profiles() {
  static const std::vector<CompiledProfile> profiles = [] {
    std::vector<CompiledProfile> out;
    for (const LanguageProfile& p : language_profiles()) {
      // Negative patterns alone can't score, as tally_profile counts keywords only beside a strong
      // match.
      if (p.strong_patterns.empty() && p.medium_patterns.empty()) continue;
      out.push_back(compile_profile(p));
    }
    return out;
  }();
  return profiles;
}

// Skips to the next start character, then extends over Unicode word characters. "9Abc" gives
// "abc", since the digit can't start an identifier but the letter after it can.
std::unordered_set<std::string> identifier_set(std::string_view text) {
  std::unordered_set<std::string> identifiers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Leftmost-first: a match may start anywhere an ASCII letter or "_" stands, even inside a word.
    if (!is_identifier_start(static_cast<unsigned char>(text[pos]))) {
      next_code_point(text, pos);
      continue;
    }
    const std::size_t start = pos++;
    bool ascii = true;
    while (pos < text.size()) {
      // `next` looks ahead, so the character that ends the identifier stays unconsumed for the
      // outer loop.
      std::size_t next = pos;
      const char32_t c = next_code_point(text, next);
      if (!is_word_char(c)) break;
      ascii = ascii && c < 0x80;
      pos = next;
    }
    std::string identifier(text.substr(start, pos - start));
    // ASCII identifiers are lowered in place; others need to_lower, the function that also lowered
    // the vocabulary they are compared with.
    if (ascii) {
      for (char& c : identifier) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      identifiers.insert(std::move(identifier));
    } else {
      identifiers.insert(to_lower(identifier));
    }
  }
  return identifiers;
}

// Medium weights count for at most 6, and keyword hits count only beside a strong match and from
// three hits up, also capped at 6. Strong 1, medium 0 and 3 hits total 4 and pass; strong 0,
// medium 3 and 10 hits total 3 and give nothing.
std::optional<ProfileScore> tally_profile(std::string_view id, std::int32_t strong_sum, std::int32_t medium_sum,
                                          std::int32_t hits) {
  ProfileScore score{id, strong_sum, std::min(medium_sum, 6)};
  if (score.strong_score > 0 && hits >= 3) score.keyword_score = std::min(hits, 6);
  score.total_score = score.strong_score + score.medium_score + score.keyword_score;
  if (score.strong_score > 3 || score.total_score > 3) return score;
  return std::nullopt;
}

std::vector<ProfileScore> score_profiles(std::string_view text, std::span<const LanguageFamily> families) {
  const Subject subject = Subject::of(text);
  const std::unordered_set<std::string> identifiers = identifier_set(text);
  std::vector<ProfileScore> scores;
  for (const CompiledProfile& profile : compiled_profiles()) {
    if (!shares_family(profile.families, families)) continue;
    const std::vector<int> matched = profile.all_patterns.matching(subject);
    const int strong_end = static_cast<int>(profile.strong.size());
    const int medium_end = strong_end + static_cast<int>(profile.medium.size());
    // `matched` is ascending and negatives come last, so checking the final index is enough. With
    // 2 strong and 3 medium patterns, 0-1 are strong, 2-4 medium, and 5 or more is a veto.
    if (!matched.empty() && matched.back() >= medium_end) continue;  // a negative pattern vetoes

    std::int32_t strong = 0, medium = 0;
    for (int index : matched) {
      if (index < strong_end) strong += profile.strong[static_cast<std::size_t>(index)].weight;
      else medium += profile.medium[static_cast<std::size_t>(index - strong_end)].weight;
    }
    std::int32_t hits = 0;
    // The vocabulary keeps duplicates, so a word listed as both keyword and builtin adds two hits.
    for (const std::string& word : profile.vocabulary) hits += identifiers.contains(word) ? 1 : 0;
    if (auto score = tally_profile(profile.id, strong, medium, hits)) scores.push_back(*score);
  }
  // Stability keeps equal totals in catalogue order, which decides who holds the first two places.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const ProfileScore& a, const ProfileScore& b) { return a.total_score > b.total_score; });
  return scores;
}

std::optional<std::string_view> pick_best_profile(std::span<const ProfileScore> scores) {
  if (scores.empty()) return std::nullopt;
  if (scores.size() == 1) return scores[0].id;
  const ProfileScore& a = scores[0];
  const ProfileScore& b = scores[1];
  // Checked before the totals, in both orders, so a preferred profile can win from second place or
  // break a tie.
  for (const auto& [preferred, other] : kPreferredPairs) {
    if (a.id == preferred && b.id == other && a.strong_score > 0) return a.id;
    if (a.id == other && b.id == preferred && b.strong_score > 0) return b.id;
  }
  // The input is sorted, so failing this test means a tie, which yields no answer rather than an
  // arbitrary one.
  if (a.total_score > b.total_score) return a.id;
  return std::nullopt;
}

}  // namespace tw::langdetect
