// Scoring and ranking of the sidebar search's candidate files: a name score, a BM25 content score and
// two recency scores, weighted into the total that orders the results. All arithmetic is 32-bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/time.h"
#include "search/content_search.h"
#include "search/fragments.h"
#include "search/line_snippet.h"
#include "search/query.h"

namespace tw::search {

// One file that may become a result: what is known of it before scoring.
struct SearchCandidate {
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::int64_t> file_modified_app_at;
  std::optional<std::int64_t> file_modified_disk_at;
  std::string path;
  std::string file_name;
  std::string source;  // "vellums" or "local"
  std::vector<LineSnippet> kept_lines;
  TermCounts term_counts;
  TermCounts document_frequencies;
  std::uint64_t match_count = 0;
  std::optional<std::string> extension;
  float document_length = 1.0f;  // max(size, 1), or 1 when the size is unknown
};

// Path key -> candidate: every file is a candidate at most once.
using SearchCandidates = std::unordered_map<std::string, SearchCandidate>;

// One hit of the sidebar search; the document fields are filled after ranking, when the hit is granted.
struct SearchResult {
  std::string path;
  std::string file_name;
  std::optional<std::string> extension;
  std::string source;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::int64_t> file_modified_app_at;
  std::optional<std::int64_t> file_modified_disk_at;
  std::vector<MatchedLine> matched_lines;
  std::uint64_t match_count = 0;
  std::vector<HighlightFragment> filename_fragments;
  float filename_score = 0;
  float content_score = 0;
  float freshness_score = 0;
  float usage_score = 0;
  float final_score = 0;
  std::string document_id;
  std::uint64_t document_generation = 0;
};

// The same for every candidate of one search.
struct RankingContext {
  const SearchQuery& query;
  std::uint64_t candidate_count = 0;  // N of the BM25 formula
  float average_document_length = 1.0f;
  std::int64_t (*now)() = now_unix_millis;  // read for every recency score
};

// The average of the lengths greater than 0; 0 when there is none.
float average_document_length(const SearchCandidates& candidates);

// How well the name and the path match the query; 0 for a glob or pattern that does not compile.
float filename_score(const SearchCandidate& candidate, const SearchQuery& query);

// Okapi BM25 over the query's terms (k1 1.2, b 0.75).
float content_score(const SearchCandidate& candidate, const RankingContext& context);

// 1 / (days / 7 + 1) and 1 / (days + 1) since the given time; 0 without one; a future time counts as now.
float freshness_score(std::optional<std::int64_t> modified_disk_at, std::int64_t now);
float usage_score(std::optional<std::int64_t> modified_app_at, std::int64_t now);

// Nothing when neither the name nor the content scores above 0.
std::optional<SearchResult> score_search_candidate(const SearchCandidate& candidate, const RankingContext& context);

// Every candidate that scores, in no particular order.
std::vector<SearchResult> score_all_candidates(const SearchCandidates& candidates, const RankingContext& context);

// True when `a` goes before `b`: higher total first (NaN ties), then lower-cased file name, then
// lower-cased path, comparing UTF-8 bytes.
bool compare_search_results(const SearchResult& a, const SearchResult& b);

// Stable sort by compare_search_results.
void sort_search_results(std::vector<SearchResult>& results);

// The first `limit` of every candidate that scores, in the order of sort_search_results over
// score_all_candidates; only these get their lines and name highlighted.
std::vector<SearchResult> rank_search_candidates(const SearchCandidates& candidates, const RankingContext& context,
                                                 std::size_t limit);

}  // namespace tw::search
