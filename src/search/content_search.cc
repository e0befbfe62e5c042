#include "search/content_search.h"

#include <sys/stat.h>

#include "search/cancel.h"
#include "search/pattern.h"
#include "search/text_reader.h"
#include "search/words.h"
#include "store/paths.h"
#include "text/unicode.h"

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
    if (!text::is_white_space(text::next_code_point(text, at))) break;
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

void merge_sink(FileContentHits& hits, const ContentSink& sink, std::string_view term) {
  hits.match_count += sink.total;
  hits.term_counts[std::string(term)] += sink.total;
  std::unordered_set<std::uint64_t> held;
  for (const auto& line : hits.kept_lines) held.insert(line.line_number.value_or(0));
  for (const auto& line : sink.kept_lines) {
    if (hits.kept_lines.size() >= MAX_SNIPPETS_PER_FILE) break;
    if (!held.insert(line.line_number.value_or(0)).second) continue;
    hits.kept_lines.push_back(line);
  }
}

}  // namespace

bool TermMatcher::matches(std::string_view line) const {
  re2::StringPiece subject(line.data(), line.size());
  if (!word_bounded_) return RE2::PartialMatch(subject, *re_);
  re2::StringPiece match;
  std::size_t pos = 0;
  while (pos <= line.size() && re_->Match(subject, pos, line.size(), RE2::UNANCHORED, &match, 1)) {
    std::size_t begin = static_cast<std::size_t>(match.data() - line.data());
    if (word_boundary_at(line, begin) && word_boundary_at(line, begin + match.size())) return true;
    pos = char_start_at_or_after(line, begin + 1);
  }
  return false;
}

Result<TermMatcher> build_search_matcher(std::string_view term, const SearchQuery& query) {
  if (query.use_regex) {
    auto re = compile_search_pattern(term, query.case_sensitive, query.whole_word);
    if (!re) return fail("Invalid regex pattern: " + re.error());
    return TermMatcher(term, std::move(re).value(), false);
  }
  // RE2's own \b knows ASCII word characters only, so whole-word literals check their boundaries here.
  auto re = compile_search_pattern(escape_literal_term(term), query.case_sensitive, false);
  if (!re) return fail("Failed to build search matcher: " + re.error());
  return TermMatcher(term, std::move(re).value(), query.whole_word);
}

bool search_sink_matched(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line) {
  std::string text = lossy_utf8(line);
  std::uint64_t count = 1;
  if (!sink.use_regex) {
    std::uint64_t found = sink.case_sensitive ? count_occurrences(text, sink.needle)
                                              : count_occurrences(text::to_lower(text), sink.needle);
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
  std::vector<TermMatcher> matchers;
  matchers.reserve(query.terms.size());
  for (const std::string& term : query.terms) {
    auto matcher = build_search_matcher(term, query);
    if (!matcher) return fail(matcher.error());
    matchers.push_back(std::move(matcher).value());
  }
  TermCounts document_frequencies;
  ContentHits hits;
  for (const auto& path : files) {
    if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());
    if (too_large_to_search(path)) continue;
    // Read once for all terms; a file that cannot be read records nothing for any term.
    std::optional<std::string> text;
    bool unreadable = false;
    for (const TermMatcher& matcher : matchers) {
      if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());
      auto key = tracked_path_key(path);
      if (!key) return fail(key.error());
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
      sink.needle = query.case_sensitive ? std::string(matcher.term()) : text::to_lower(matcher.term());
      sink.case_sensitive = query.case_sensitive;
      sink.use_regex = query.use_regex;
      search_lines(*text, matcher, sink);
      if (sink.total == 0) continue;
      merge_sink(hits[*key], sink, matcher.term());
      ++document_frequencies[std::string(matcher.term())];
    }
  }
  for (auto& [key, file_hits] : hits) file_hits.document_frequencies = document_frequencies;
  return hits;
}

}  // namespace tw::search
