// The content half of the sidebar search: for every candidate file and query term, the lines that
// match, the occurrences counted, up to 50 snippets a file, and the per-term statistics of the ranking.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "search/line_snippet.h"
#include "search/pattern.h"
#include "search/query.h"
#include "search/text_reader.h"

namespace tw::search {

inline constexpr std::uint64_t MAX_CONTENT_FILE_BYTES = 10'485'760;
inline constexpr std::size_t MAX_SNIPPETS_PER_FILE = 50;
inline constexpr std::size_t MAX_SNIPPET_BYTES = 500;

using TermCounts = std::unordered_map<std::string, std::uint64_t>;

struct FileContentHits {
  std::vector<LineSnippet> kept_lines;  // at most 50, line numbers distinct
  TermCounts term_counts;
  TermCounts document_frequencies;  // the same table in every file's entry
  std::uint64_t match_count = 0;
};

// One query term and its compiled matcher.
class TermMatcher {
 public:
  // `scan_finds_matches`: a candidate of the scan that lies within one line is always a match of
  // that line (a literal term, or a pattern without anchors, without the whole-word check), so the
  // line needs no test of its own.
  TermMatcher(std::string_view term, SearchPattern line, SearchPattern scan, bool scan_finds_matches)
      : term_(term), line_(std::move(line)), scan_(std::move(scan)), scan_finds_matches_(scan_finds_matches) {}
  std::string_view term() const { return term_; }
  // Whether the line (without its line feed) holds a match.
  bool matches(std::string_view line) const { return line_.found_in(line); }
  // Whether a line that holds a candidate holds a match; `within`: the candidate ends in the line.
  bool candidate_line_matches(std::string_view line, bool within) const {
    return (scan_finds_matches_ && within) || matches(line);
  }
  // Where, at or after `pos` in a whole text, the next line that may match lies: a match [at, end)
  // of the pattern with "^" and "$" at line feeds, which every matching line holds.
  bool candidate(std::string_view text, std::size_t pos, std::size_t& at, std::size_t& end) const {
    return scan_.next(text, pos, at, end);
  }

 private:
  std::string_view term_;
  SearchPattern line_;
  SearchPattern scan_;
  bool scan_finds_matches_;
};

// REQUIRES: `term` outlives the matcher. Errors: "Failed to build search matcher: " (literal mode) or
// "Invalid regex pattern: " (regex mode) followed by the engine's text.
Result<TermMatcher> build_search_matcher(std::string_view term, const SearchQuery& query);

// The collector of one file's search for one term.
struct ContentSink {
  std::string needle;  // the term, lower-cased unless case-sensitive
  std::vector<LineSnippet> kept_lines;  // line numbers distinct
  std::uint64_t total = 0;
  std::size_t max_snippets = MAX_SNIPPETS_PER_FILE;
  bool case_sensitive = false;
  bool use_regex = false;
};

// Called once per matching line, with the line's bytes including its terminator; counts the line's
// occurrences and keeps a snippet while there is room. Always answers true (the search goes on).
bool search_sink_matched(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line);
// Keeps the line's snippet while there is room and its number is new; counts nothing.
void keep_line_snippet(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line);

using ContentHits = std::unordered_map<std::string, FileContentHits>;

// Path key -> hits for every file with at least one matching line. Files over MAX_CONTENT_FILE_BYTES
// are skipped; files that cannot be read are passed over. Fails with the matcher's message before
// reading anything, with "Search cancelled." when `cancel` is set before a file or a term, and with
// the path key's message for a path that is not absolute.
Result<ContentHits> search_file_content(const std::vector<std::filesystem::path>& files, const SearchQuery& query,
                                        const std::atomic<bool>& cancel);
enum class LineKeeping { kKeepLines, kCountOnly };

// The same for files whose path keys are known: `keys[i]` is the key of `files[i]`, all distinct
// (further keys are not read). `metadata[i]` receives what the open file told of files[i] (nothing
// when it could not be opened as a regular file or was not reached). With kCountOnly no file keeps
// a line: the counts and statistics are those of a search that keeps them.
Result<ContentHits> search_keyed_file_content(const std::vector<std::filesystem::path>& files,
                                              const std::vector<std::string>& keys, const SearchQuery& query,
                                              const std::atomic<bool>& cancel,
                                              std::vector<std::optional<SearchFileMetadata>>& metadata,
                                              LineKeeping lines = LineKeeping::kKeepLines);

}  // namespace tw::search
