#include "search/content_search.h"

#include <sys/stat.h>

#include <algorithm>

#include "langdetect/text.h"
#include "search/cancel.h"
#include "search/pattern.h"
#include "search/text_reader.h"
#include "search/words.h"
#include "store/paths.h"

namespace tw::search {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::uint64_t count_occurrences(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 0;
  std::uint64_t count = 0;
  for (std::size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + needle.size())) {
    ++count;
  }
  return count;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = char_start_at_or_before(text, end - 1);
    std::size_t at = start;
    if (!langdetect::is_white_space(langdetect::next_code_point(text, at))) break;
    end = start;
  }
  return text.substr(0, end);
}

// Runs one term over the lines of a decoded text.
void search_lines(std::string_view text, const TermMatcher& matcher, ContentSink& sink) {
  std::uint64_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    ++line_number;
    if (matcher.matches(text.substr(start, end - start))) {
      search_sink_matched(sink, line_number, text.substr(start, next - start));
    }
    start = next;
  }
}

bool too_large_to_search(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > MAX_CONTENT_FILE_BYTES;
}

// `repeats`: how often the term stands in the query; each repetition counts the occurrences again.
void merge_sink(FileContentHits& hits, const ContentSink& sink, std::string_view term, std::uint64_t repeats) {
  hits.match_count += sink.total * repeats;
  hits.term_counts[std::string(term)] += sink.total * repeats;
  std::unordered_set<std::uint64_t> held;
  for (const auto& line : hits.kept_lines) held.insert(line.line_number.value_or(0));
  for (const auto& line : sink.kept_lines) {
    if (hits.kept_lines.size() >= MAX_SNIPPETS_PER_FILE) break;
    if (!held.insert(line.line_number.value_or(0)).second) continue;
    hits.kept_lines.push_back(line);
  }
}

}  // namespace

Result<TermMatcher> build_search_matcher(std::string_view term, const SearchQuery& query) {
  auto pattern = compile_search_pattern(term, query.case_sensitive, query.whole_word, !query.use_regex);
  if (!pattern) {
    return fail((query.use_regex ? "Invalid regex pattern: " : "Failed to build search matcher: ") + pattern.error());
  }
  return TermMatcher(term, std::move(pattern).value());
}

bool search_sink_matched(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line) {
  std::string text = lossy_utf8(line);
  std::uint64_t count = 1;
  if (!sink.use_regex) {
    std::uint64_t found = sink.case_sensitive ? count_occurrences(text, sink.needle)
                                              : count_occurrences(langdetect::to_lower(text), sink.needle);
    if (found > 0) count = found;
  }
  sink.total += count;
  if (sink.kept_lines.size() >= sink.max_snippets) return true;
  if (!sink.seen_lines.insert(line_number.value_or(0)).second) return true;
  std::string_view kept = trim_end(text);
  std::string snippet;
  if (kept.size() > MAX_SNIPPET_BYTES) {
    snippet = std::string(kept.substr(0, char_start_at_or_before(kept, MAX_SNIPPET_BYTES)));
    snippet += kEllipsis;
  } else {
    snippet = std::string(kept);
  }
  sink.kept_lines.push_back({line_number, std::move(snippet)});
  return true;
}

Result<ContentHits> search_file_content(const std::vector<std::filesystem::path>& files, const SearchQuery& query,
                                        const std::atomic<bool>& cancel) {
  // A repeated term is searched once and counted once per file in the document frequency, so that
  // repeating a word never makes it look common.
  std::vector<TermMatcher> matchers;
  std::vector<std::uint64_t> repeats;
  for (const std::string& term : query.terms) {
    auto same = std::find_if(matchers.begin(), matchers.end(), [&](const TermMatcher& m) { return m.term() == term; });
    if (same != matchers.end()) {
      ++repeats[static_cast<std::size_t>(same - matchers.begin())];
      continue;
    }
    auto matcher = build_search_matcher(term, query);
    if (!matcher) return fail(matcher.error());
    matchers.push_back(std::move(matcher).value());
    repeats.push_back(1);
  }
  TermCounts document_frequencies;
  ContentHits hits;
  std::unordered_set<std::string> searched;
  for (const auto& path : files) {
    if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());
    auto path_key = tracked_path_key(path);
    if (!path_key) return fail(path_key.error());
    // A file named twice (walked and also tracked) is one document.
    if (!searched.insert(*path_key).second) continue;
    if (too_large_to_search(path)) continue;
    // Read once for all terms; a file that cannot be read records nothing for any term.
    std::optional<std::string> text;
    bool unreadable = false;
    for (std::size_t t = 0; t < matchers.size(); ++t) {
      const TermMatcher& matcher = matchers[t];
      if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());
      if (unreadable) continue;
      if (!text) {
        auto read = read_search_text(path);
        if (!read) {
          unreadable = true;
          continue;
        }
        text = lossy_utf8(*read);
      }
      ContentSink sink;
      sink.needle = query.case_sensitive ? std::string(matcher.term()) : langdetect::to_lower(matcher.term());
      sink.case_sensitive = query.case_sensitive;
      sink.use_regex = query.use_regex;
      search_lines(*text, matcher, sink);
      if (sink.total == 0) continue;
      merge_sink(hits[*path_key], sink, matcher.term(), repeats[t]);
      ++document_frequencies[std::string(matcher.term())];
    }
  }
  for (auto& [key, file_hits] : hits) file_hits.document_frequencies = document_frequencies;
  return hits;
}

}  // namespace tw::search
