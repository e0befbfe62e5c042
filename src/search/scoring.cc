/*
 * Scores candidates by name, content, age on disk and use in the app, and turns those that match
 * into results. A candidate stays only if its name or content score is positive, so freshness and
 * usage merely reorder files that already match. score_all_candidates highlights each result and
 * leaves the order to sort_search_results, while rank_search_candidates scores, cuts and sorts
 * first and highlights just what it returns. Both compile the name pattern once and share it
 * across the candidates.
 */
#include "search/scoring.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string_view>

#include "search/glob.h"
#include "search/pattern.h"
#include "search/words.h"
#include "text/unicode.h"

namespace tw::search {

namespace {

constexpr float kExactName = 8.0f;
constexpr float kExactStem = 7.0f;
constexpr float kNamePrefix = 5.0f;
constexpr float kAllTermsInName = 1.5f;
constexpr float kPatternOnName = 4.0f;
constexpr float kPatternOnPath = 2.0f;
constexpr float kBm25K1 = 1.2f;
constexpr float kBm25B = 0.75f;
constexpr float kDayMillis = 86'400'000.0f;
constexpr float kFreshnessDays = 7.0f;
// Freshness and usage reach at most 1 each, so together they add no more than 0.25, while a
// pattern that hits the path alone already brings 1.6 * 2 = 3.2.
constexpr float kNameWeight = 1.6f;
constexpr float kFreshnessWeight = 0.15f;
constexpr float kUsageWeight = 0.1f;

// Earlier hits earn more, but the bonus stays above the base: with base 4 and scale 1, position 0
// gives 5 and position 3 gives 4.25.
float position_bonus(float base, float scale, std::size_t position) {
  float decay = scale / (static_cast<float>(position) + 1.0f);
  return base + decay;
}

// The result is optional because position 0 is a valid hit and must not read as a miss.
std::optional<std::size_t> find_in(std::string_view haystack, std::string_view needle, bool whole_word) {
  if (whole_word) return find_whole_word(haystack, needle);
  std::size_t at = haystack.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// The two hits add up, so the score is 0, 2, 4 or 6. The candidate's text is passed in its own
// case; folding is left to the compiled pattern.
float pattern_score(const SearchCandidate& candidate, const std::function<bool(std::string_view)>& matches) {
  float f = 0.0f;
  if (matches(candidate.file_name)) f += kPatternOnName;
  if (matches(candidate.path)) f += kPatternOnPath;
  return f;
}

float literal_score(const SearchCandidate& candidate, const SearchQuery& query) {
  const std::string name = query.case_sensitive ? candidate.file_name : text::to_lower(candidate.file_name);
  // The path is asked only for a term the name lacks, so it is lowered only then.
  std::optional<std::string> lowered_path;
  auto path = [&]() -> std::string_view {
    if (query.case_sensitive) return candidate.path;
    if (!lowered_path) lowered_path = text::to_lower(candidate.path);
    return *lowered_path;
  };
  const std::string& q = query.normalized;
  const bool whole = query.whole_word;
  float f = 0.0f;
  if (name == q) f += kExactName;
  // Only the last dot counts: "notes.tar.gz" has the stem "notes.tar". A name without a dot is its
  // own stem, so an exact match then earns both bonuses.
  std::size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, dot);
  if (stem == q) f += kExactStem;
  std::optional<std::size_t> query_at = find_in(name, q, whole);
  // In whole-word mode the prefix must itself be a word, so "cat" earns nothing here on
  // "category.md".
  if (whole ? query_at == std::size_t{0} : name.starts_with(q)) f += kNamePrefix;
  if (query_at) f += position_bonus(4.0f, 1.0f, *query_at);
  bool all_in_name = true;
  // Terms keep their repeats, so a word typed twice scores twice.
  for (const std::string& term : query.terms) {
    if (auto at = find_in(name, term, whole)) {
      f += position_bonus(2.4f, 0.5f, *at);
    } else {
      all_in_name = false;
      // A path hit gives at most 1.65, below the 2.4 that a name hit exceeds at any position.
      if (auto in_path = find_in(path(), term, whole)) f += position_bonus(1.4f, 0.25f, *in_path);
    }
  }
  if (all_in_name) f += kAllTermsInName;
  return f;
}

// The glob or regular expression of a pattern query, compiled once per search; none for a literal
// query or a pattern that does not compile.
struct NamePattern {
  std::unique_ptr<RE2> glob;
  std::optional<SearchPattern> regex;
};

NamePattern compile_name_pattern(const SearchQuery& query) {
  NamePattern compiled;
  if (query.is_glob) {
    if (auto glob = compile_glob(query.raw, query.case_sensitive)) compiled.glob = std::move(glob).value();
  } else if (query.use_regex) {
    if (auto re = compile_search_pattern(query.raw, query.case_sensitive, query.whole_word)) {
      compiled.regex.emplace(std::move(re).value());
    }
  }
  return compiled;
}

float name_score(const SearchCandidate& candidate, const SearchQuery& query, const NamePattern& pattern) {
  if (query.is_glob) {
    // A pattern that does not compile scores 0 on the name instead of reporting an error; the
    // candidate can still qualify through its content.
    if (!pattern.glob) return 0.0f;
    return pattern_score(candidate, [&](std::string_view s) { return glob_matches(*pattern.glob, s); });
  }
  if (query.use_regex) {
    if (!pattern.regex) return 0.0f;
    return pattern_score(candidate, [&](std::string_view s) { return pattern.regex->found_in(s); });
  }
  return literal_score(candidate, query);
}

float recency(std::optional<std::int64_t> at, std::int64_t now, float scale_days) {
  if (!at) return 0.0f;
  // A time later than now counts as an age of 0, which keeps the score from exceeding 1.
  float days = static_cast<float>(std::max<std::int64_t>(now - *at, 0)) / kDayMillis;
  // scale_days is the age at which the score is halved: with 7 it is 1 at 0 days, 0.5 at 7 and
  // 0.25 at 21.
  return 1.0f / (days / scale_days + 1.0f);
}

}  // namespace

// Candidates without a positive length are left out, so they do not pull the average down. With
// none left the answer is 0, which content_score raises to 1 before dividing.
float average_document_length(const SearchCandidates& candidates) {
  float sum = 0.0f;
  std::uint64_t count = 0;
  for (const auto& [key, candidate] : candidates) {
    if (candidate.document_length > 0.0f) {
      sum += candidate.document_length;
      ++count;
    }
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

float filename_score(const SearchCandidate& candidate, const SearchQuery& query) {
  // Compiles the pattern on each call; loops over many candidates should share one NamePattern, as
  // the functions below do.
  return name_score(candidate, query, compile_name_pattern(query));
}

float content_score(const SearchCandidate& candidate, const RankingContext& context) {
  if (context.candidate_count == 0) return 0.0f;
  const float n_total = static_cast<float>(context.candidate_count);
  // The length part of BM25: a document of average length gets k = 1.2 and one twice as long 2.1,
  // so the same number of hits weighs less in a longer file.
  const float k = ((candidate.document_length / std::max(context.average_document_length, 1.0f)) * kBm25B +
                   (1.0f - kBm25B)) *
                  kBm25K1;
  float c = 0.0f;
  for (const std::string& term : context.query.terms) {
    // Looked up by exact spelling, so the keys of term_counts must be in the same form as the
    // query's terms.
    auto tf_it = candidate.term_counts.find(term);
    if (tf_it == candidate.term_counts.end() || tf_it->second == 0) continue;
    const float tf = static_cast<float>(tf_it->second);
    auto df_it = candidate.document_frequencies.find(term);
    // Without a recorded frequency the term counts as found in one candidate, this one.
    const float n = df_it == candidate.document_frequencies.end() ? 1.0f : static_cast<float>(df_it->second);
    // A frequency above the candidate count (which a consistent search never gives) must not turn the
    // weight negative and push a matching file out of the answer.
    const float idf = std::max(std::log(1.0f + (n_total - n + 0.5f) / (n + 0.5f)), 0.0f);
    // Repeats saturate: at k = 1.2 a count of 1 gives a factor of 1, a count of 10 about 1.96, and
    // no count reaches 2.2. With 10 candidates a term found in one of them weighs about 1.99, a
    // term found in all about 0.05.
    c += (tf * (kBm25K1 + 1.0f)) / std::max(tf + k, 1.0f) * idf;
  }
  return c;
}

float freshness_score(std::optional<std::int64_t> modified_disk_at, std::int64_t now) {
  return recency(modified_disk_at, now, kFreshnessDays);
}

// Halves after one day, against seven for freshness, so recent use fades sooner.
float usage_score(std::optional<std::int64_t> modified_app_at, std::int64_t now) {
  return recency(modified_app_at, now, 1.0f);
}

namespace {

struct Scores {
  float filename = 0.0f;
  float content = 0.0f;
  float freshness = 0.0f;
  float usage = 0.0f;
  float final = 0.0f;
};

// A candidate's scores, when it scores at all.
std::optional<Scores> score_candidate(const SearchCandidate& candidate, const RankingContext& context,
                                      const NamePattern& pattern) {
  Scores s;
  s.filename = name_score(candidate, context.query, pattern);
  s.content = content_score(candidate, context);
  // Written as "not greater than zero" so that a NaN counts as no score too.
  if (!(s.filename > 0.0f) && !(s.content > 0.0f)) return std::nullopt;
  s.freshness = freshness_score(candidate.file_modified_disk_at, context.now());
  s.usage = usage_score(candidate.file_modified_app_at, context.now());
  // The grouping fixes the order of the float additions; another order can round differently and
  // so change which results tie.
  s.final = ((kNameWeight * s.filename + s.content) + kFreshnessWeight * s.freshness) + kUsageWeight * s.usage;
  return s;
}

// The scores and the candidate's fields, without the highlighted lines and name.
SearchResult result_of(const SearchCandidate& candidate, const Scores& s) {
  SearchResult result;
  result.path = candidate.path;
  result.file_name = candidate.file_name;
  result.extension = candidate.extension;
  result.source = candidate.source;
  result.size_bytes = candidate.size_bytes;
  result.file_modified_app_at = candidate.file_modified_app_at;
  result.file_modified_disk_at = candidate.file_modified_disk_at;
  result.match_count = candidate.match_count;
  result.filename_score = s.filename;
  result.content_score = s.content;
  result.freshness_score = s.freshness;
  result.usage_score = s.usage;
  result.final_score = s.final;
  return result;
}

std::optional<SearchResult> score_without_highlights(const SearchCandidate& candidate, const RankingContext& context,
                                                     const NamePattern& pattern) {
  auto scores = score_candidate(candidate, context, pattern);
  if (!scores) return std::nullopt;
  return result_of(candidate, *scores);
}

void add_highlights(SearchResult& result, const SearchCandidate& candidate, const SearchQuery& query) {
  for (const LineSnippet& line : candidate.kept_lines) {
    // A kept line for which build_matched_line gives nothing is left out of the result.
    if (auto matched = build_matched_line(line, query)) result.matched_lines.push_back(std::move(*matched));
  }
  result.filename_fragments = build_highlight_fragments(candidate.file_name, query);
}

std::optional<SearchResult> score_with(const SearchCandidate& candidate, const RankingContext& context,
                                       const NamePattern& pattern) {
  // Scoring comes first, so a rejected candidate costs no highlighting.
  auto result = score_without_highlights(candidate, context, pattern);
  if (result) add_highlights(*result, candidate, context.query);
  return result;
}

}  // namespace

std::optional<SearchResult> score_search_candidate(const SearchCandidate& candidate, const RankingContext& context) {
  return score_with(candidate, context, compile_name_pattern(context.query));
}

std::vector<SearchResult> score_all_candidates(const SearchCandidates& candidates, const RankingContext& context) {
  const NamePattern pattern = compile_name_pattern(context.query);
  std::vector<SearchResult> results;
  for (const auto& [key, candidate] : candidates) {
    if (auto result = score_with(candidate, context, pattern)) results.push_back(std::move(*result));
  }
  return results;
}

namespace {

// Holds name and path already lower-cased, so a sort lowers each string once instead of at every
// comparison.
struct SortKey {
  float score;
  std::string name;
  std::string path;
};

// Higher scores come first, then name and path in rising byte order. "Notes.md" and "notes.md" tie
// on the name, so their paths decide; if those tie as well, the stable sorts below keep the input
// order.
bool key_before(const SortKey& a, const SortKey& b) {
  if (a.score > b.score) return true;
  if (a.score < b.score) return false;
  if (int by_name = a.name.compare(b.name); by_name != 0) return by_name < 0;
  return a.path < b.path;
}

SortKey sort_key(const SearchResult& r) {
  return {r.final_score, text::to_lower(r.file_name), text::to_lower(r.path)};
}

}  // namespace

// Builds both keys anew on each call, which is why the sorts in this file compare prepared keys
// instead.
bool compare_search_results(const SearchResult& a, const SearchResult& b) { return key_before(sort_key(a), sort_key(b)); }

namespace {

std::vector<std::size_t> sorted_order(const std::vector<SearchResult>& results) {
  std::vector<SortKey> keys;
  keys.reserve(results.size());
  for (const SearchResult& r : results) keys.push_back(sort_key(r));
  // Positions are sorted rather than the results, so keys[i] keeps belonging to results[i]
  // throughout the sort.
  std::vector<std::size_t> order(results.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key_before(keys[a], keys[b]); });
  return order;
}

}  // namespace

void sort_search_results(std::vector<SearchResult>& results) {
  const std::vector<std::size_t> order = sorted_order(results);
  std::vector<SearchResult> sorted;
  sorted.reserve(results.size());
  // Each position occurs once in the order, so no result is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(results[i]));
  results = std::move(sorted);
}

std::vector<SearchResult> rank_search_candidates(const SearchCandidates& candidates, const RankingContext& context,
                                                 std::size_t limit) {
  const NamePattern pattern = compile_name_pattern(context.query);
  struct Scored {
    Scores scores;
    // Points into the caller's candidates, which must stay unchanged during the call; a
    // candidate's fields are copied only if it reaches the answer.
    const SearchCandidate* candidate;
  };
  std::vector<Scored> scored;
  bool all_finite = true;
  for (const auto& [key, candidate] : candidates) {
    if (auto scores = score_candidate(candidate, context, pattern)) {
      // One score that is not finite turns the cut below off, because a NaN has no place in the
      // order that nth_element needs. All scored candidates then go to the full sort.
      all_finite = all_finite && std::isfinite(scores->final);
      scored.push_back({*scores, &candidate});
    }
  }
  // Only a score at or above the limit-th best can be in the answer: the others need no sort key.
  std::vector<std::size_t> contenders(scored.size());
  std::iota(contenders.begin(), contenders.end(), 0);
  // The test for limit > 0 also keeps limit - 1 from wrapping around.
  if (all_finite && limit > 0 && scored.size() > limit) {
    std::vector<float> finals;
    finals.reserve(scored.size());
    for (const Scored& s : scored) finals.push_back(s.scores.final);
    std::nth_element(finals.begin(), finals.begin() + static_cast<std::ptrdiff_t>(limit - 1), finals.end(),
                     std::greater<>());
    const float cut = finals[limit - 1];
    // Ties with the cut must stay, since name and path decide between them. For scores 9, 7, 7, 3
    // and a limit of 2 the cut is 7: three contenders remain and the sort picks the two.
    std::erase_if(contenders, [&](std::size_t i) { return scored[i].scores.final < cut; });
  }
  // keys[j] belongs to contenders[j], which in turn is a position in scored; the output loop
  // follows both steps back.
  std::vector<SortKey> keys;
  keys.reserve(contenders.size());
  for (std::size_t i : contenders) {
    const SearchCandidate& c = *scored[i].candidate;
    keys.push_back({scored[i].scores.final, text::to_lower(c.file_name), text::to_lower(c.path)});
  }
  std::vector<std::size_t> order(contenders.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key_before(keys[a], keys[b]); });
  std::vector<SearchResult> results;
  results.reserve(std::min(limit, order.size()));
  for (std::size_t k : order) {
    // Needed even after the cut, because ties can leave more contenders than the limit. A limit of
    // 0 ends here with an empty answer.
    if (results.size() >= limit) break;
    const Scored& s = scored[contenders[k]];
    results.push_back(result_of(*s.candidate, s.scores));
    add_highlights(results.back(), *s.candidate, context.query);
  }
  return results;
}

}  // namespace tw::search
