#include "search/content_search.h"

#include <string.h>

#include <algorithm>
#include <thread>

#include "search/cancel.h"
#include "search/literal_scan.h"
#include "search/pattern.h"
#include "search/text_reader.h"
#include "search/words.h"
#include "store/paths.h"
#include "text/byte_scan.h"
#include "text/unicode.h"
#include "text/utf8.h"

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

bool has_upper_or_non_ascii(std::string_view text) {
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether an ASCII needle's count in the lower-cased line can be taken from the line's own bytes:
// only U+0130 and U+212A lower-case to ASCII letters, other characters (and repaired bytes) to
// characters beyond ASCII, whose bytes an ASCII needle never holds.
bool folds_like_ascii(std::string_view line, std::string_view needle) {
  return is_ascii(needle) && line.find("\xC4\xB0") == std::string_view::npos &&
         line.find("\xE2\x84\xAA") == std::string_view::npos;
}

// Non-overlapping occurrences of a lower-case ASCII needle, comparing ASCII letters without case.
std::uint64_t count_ascii_folded(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i + needle.size() <= text.size();) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) {
      ++count;
      i += needle.size();
    } else {
      ++i;
    }
  }
  return count;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = char_start_at_or_before(text, end - 1);
    std::size_t at = start;
    if (!tw::text::is_white_space(tw::text::next_code_point(text, at))) break;
    end = start;
  }
  return text.substr(0, end);
}

// Runs one term over the lines of a text: the engine looks for the next candidate in the whole rest
// of the text, and only the line that holds it is tested on its own.
void search_lines(std::string_view text, const TermMatcher& matcher, ContentSink& sink) {
  std::uint64_t line_number = 1;
  std::size_t numbered_to = 0;  // line feeds before this position are counted in `line_number`
  std::size_t pos = 0;          // always the start of a line
  std::size_t at = 0;
  std::size_t match_end = 0;
  while (pos < text.size() && matcher.candidate(text, pos, at, match_end)) {
    if (at >= text.size()) break;
    const auto* feed_before = static_cast<const char*>(at > pos ? ::memrchr(text.data() + pos, '\n', at - pos) : nullptr);
    const std::size_t start = feed_before ? static_cast<std::size_t>(feed_before - text.data()) + 1 : pos;
    const auto* feed = static_cast<const char*>(::memchr(text.data() + at, '\n', text.size() - at));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - text.data()) : text.size();
    const std::size_t next = feed ? end + 1 : text.size();
    if (sink.kept_lines.size() < sink.max_snippets) {  // only a kept snippet shows its number
      line_number += tw::text::count_byte(text.substr(numbered_to, start - numbered_to), '\n');
      numbered_to = start;
    }
    if (matcher.candidate_line_matches(text.substr(start, end - start), match_end <= end)) {
      search_sink_matched(sink, line_number, text.substr(start, next - start));
    }
    pos = next;
  }
}

// The bytes of the only characters that, for an ASCII term compared without case, make the engine's
// case folding or the lower-cased count differ from comparing ASCII letters without case: U+212A
// folds and lower-cases to "k", U+017F folds to "s", U+0130 lower-cases to "i" and a combining dot.
std::vector<LiteralFinder> ascii_case_spoilers(std::string_view needle) {
  std::vector<LiteralFinder> spoilers;
  auto holds = [&](char c) { return needle.find(c) != std::string_view::npos; };
  if (holds('k')) spoilers.emplace_back("\xE2\x84\xAA", false);
  if (holds('s')) spoilers.emplace_back("\xC5\xBF", false);
  if (holds('i')) spoilers.emplace_back("\xC4\xB0", false);
  return spoilers;
}

// A literal ASCII term searched without the engine. Every occurrence is found in the whole text
// (overlapping ones too, for the whole-word test) and line bounds are looked up only around them. A
// line counts when it holds an occurrence (with `whole_word`, one with a word boundary at both ends
// within the line); its count is its non-overlapping occurrences, as the line-by-line count has it.
// Lines are numbered only while snippets are still kept.
void search_literal_lines(std::string_view text, const LiteralFinder& finder, bool whole_word, ContentSink& sink) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t length = finder.size();
  const char* data = text.data();
  std::uint64_t line_number = 1;
  std::size_t numbered_to = 0;
  std::size_t floor = 0;  // start of the first line not looked at yet
  std::size_t at = finder.find(text, 0);
  while (at != npos) {
    const bool keeping = sink.kept_lines.size() < sink.max_snippets;
    if (!keeping && !whole_word) {
      // Only the count is left, and every occurrence lies in a line that counts.
      for (; at != npos; at = finder.find(text, at + length)) ++sink.total;
      return;
    }
    const auto* feed_before = static_cast<const char*>(at > floor ? ::memrchr(data + floor, '\n', at - floor) : nullptr);
    const std::size_t start = feed_before ? static_cast<std::size_t>(feed_before - data) + 1 : floor;
    const auto* feed = static_cast<const char*>(::memchr(data + at, '\n', text.size() - at));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - data) : text.size();
    const std::string_view line = text.substr(start, end - start);
    std::uint64_t count = 0;
    bool matched = !whole_word;
    for (std::size_t free_from = at; at != npos && at < end; at = finder.find(text, at + 1)) {
      if (at >= free_from) {
        ++count;
        free_from = at + length;
      }
      if (!matched) matched = word_boundary_at(line, at - start) && word_boundary_at(line, at - start + length);
    }
    const std::size_t next = feed ? end + 1 : text.size();
    if (matched) {
      sink.total += count;
      if (keeping) {
        line_number += tw::text::count_byte(text.substr(numbered_to, start - numbered_to), '\n');
        numbered_to = start;
        keep_line_snippet(sink, line_number, text.substr(start, next - start));
      }
    }
    floor = next;
  }
}

// Whether a pattern may hold an assertion that reads differently in a line alone than in the whole
// text: "^" and "$" (line or text edges) and \A and \z. Without them, a match that lies within a
// line is a match of the line on its own (\b and \B see a non-word character past either end of
// the line both ways).
bool has_text_anchors(std::string_view pattern) {
  if (pattern.find_first_of("^$") != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] == 'A' || pattern[i + 1] == 'z') return true;
    ++i;
  }
  return false;
}

// `repeats`: how often the term stands in the query; each repetition counts the occurrences again.
void merge_sink(FileContentHits& hits, ContentSink&& sink, std::string_view term, std::uint64_t repeats) {
  hits.match_count += sink.total * repeats;
  hits.term_counts[std::string(term)] += sink.total * repeats;
  if (hits.kept_lines.empty() && sink.kept_lines.size() <= MAX_SNIPPETS_PER_FILE) {
    hits.kept_lines = std::move(sink.kept_lines);  // a sink's line numbers are already distinct
    return;
  }
  std::unordered_set<std::uint64_t> held;
  for (const auto& line : hits.kept_lines) held.insert(line.line_number.value_or(0));
  for (auto& line : sink.kept_lines) {
    if (hits.kept_lines.size() >= MAX_SNIPPETS_PER_FILE) break;
    if (!held.insert(line.line_number.value_or(0)).second) continue;
    hits.kept_lines.push_back(std::move(line));
  }
}

}  // namespace

Result<TermMatcher> build_search_matcher(std::string_view term, const SearchQuery& query) {
  const bool literal = !query.use_regex;
  const std::string prefix = literal ? "Failed to build search matcher: " : "Invalid regex pattern: ";
  const ErrorKind kind = literal ? ErrorKind::kGeneral : ErrorKind::kInvalidPattern;
  auto line = compile_search_pattern(term, query.case_sensitive, query.whole_word, literal);
  if (!line) return fail(kind, prefix + line.error().message);
  auto scan = compile_search_pattern(term, query.case_sensitive, false, literal, true);
  if (!scan) return fail(kind, prefix + scan.error().message);
  return TermMatcher(term, std::move(line).value(), std::move(scan).value(),
                     !query.whole_word && (literal || !has_text_anchors(term)));
}

bool search_sink_matched(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line) {
  std::uint64_t count = 1;
  if (!sink.use_regex) {
    std::uint64_t found = 0;
    if (!has_upper_or_non_ascii(line)) {
      // Neither repair nor lower-casing would change the line.
      found = count_occurrences(line, sink.needle);
    } else if (!sink.case_sensitive && folds_like_ascii(line, sink.needle)) {
      found = count_ascii_folded(line, sink.needle);
    } else {
      const std::string text = lossy_utf8(line);
      found = count_occurrences(sink.case_sensitive ? text : tw::text::to_lower(text), sink.needle);
    }
    if (found > 0) count = found;
  }
  sink.total += count;
  keep_line_snippet(sink, line_number, line);
  return true;
}

void keep_line_snippet(ContentSink& sink, std::optional<std::uint64_t> line_number, std::string_view line) {
  if (sink.kept_lines.size() >= sink.max_snippets) return;
  // Lines mostly arrive in rising order, so a number above the last kept one is new.
  const std::uint64_t number = line_number.value_or(0);
  if (!sink.kept_lines.empty() && number <= sink.kept_lines.back().line_number.value_or(0) &&
      std::any_of(sink.kept_lines.begin(), sink.kept_lines.end(),
                  [&](const LineSnippet& kept) { return kept.line_number.value_or(0) == number; })) {
    return;
  }
  std::string repaired;
  std::string_view text = line;
  if (!tw::text::is_valid_utf8(line)) {
    repaired = lossy_utf8(line);
    text = repaired;
  }
  std::string_view kept = trim_end(text);
  std::string snippet;
  if (kept.size() > MAX_SNIPPET_BYTES) {
    snippet = std::string(kept.substr(0, char_start_at_or_before(kept, MAX_SNIPPET_BYTES)));
    snippet += kEllipsis;
  } else {
    snippet = std::string(kept);
  }
  sink.kept_lines.push_back({line_number, std::move(snippet)});
}

namespace {

// `first_time[i]`: whether files[i] is searched (a file named twice is searched once).
Result<ContentHits> search_content(const std::vector<std::filesystem::path>& files, const std::vector<std::string>& keys,
                                   const std::vector<bool>& first_time, const SearchQuery& query,
                                   const std::atomic<bool>& cancel,
                                   std::vector<std::optional<SearchFileMetadata>>* metadata, std::size_t max_snippets) {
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
  if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());

  // An ASCII literal term is found by comparing bytes, ASCII letters without case unless the search is
  // case-sensitive; a file that holds one of the term's spoilers goes through the engine instead.
  std::vector<std::optional<LiteralFinder>> literal(matchers.size());
  std::vector<std::vector<LiteralFinder>> spoilers(matchers.size());
  for (std::size_t t = 0; t < matchers.size(); ++t) {
    const std::string_view term = matchers[t].term();
    if (query.use_regex || term.empty() || !is_ascii(term) || term.find('\n') != std::string_view::npos) continue;
    literal[t].emplace(term, !query.case_sensitive);
    if (!query.case_sensitive) spoilers[t] = ascii_case_spoilers(tw::text::to_lower(term));
  }

  std::vector<std::string> needles;
  for (const TermMatcher& m : matchers) {
    needles.push_back(query.case_sensitive ? std::string(m.term()) : tw::text::to_lower(m.term()));
  }

  // Files are searched in parallel, each read once into its thread's buffer; the results are merged
  // in file order afterwards, so the answer does not depend on the threads' timing.
  std::vector<std::vector<ContentSink>> found(files.size());
  std::atomic<std::size_t> next_file{0};
  auto work = [&] {
    // Each thread runs its own copy of the engine: a shared one serialises the threads on its cache lock.
    std::vector<TermMatcher> own;
    for (const TermMatcher& m : matchers) own.push_back(std::move(build_search_matcher(m.term(), query)).value());
    SearchTextBuffer buffer;
    for (;;) {
      const std::size_t i = next_file.fetch_add(1, std::memory_order_relaxed);
      if (i >= files.size() || cancel.load(std::memory_order_relaxed)) return;
      // A file that is too large or cannot be read records nothing for any term.
      if (!first_time[i]) continue;
      const SearchTextBuffer::Outcome outcome = buffer.read(files[i], MAX_CONTENT_FILE_BYTES);
      if (metadata) (*metadata)[i] = buffer.metadata();
      if (outcome != SearchTextBuffer::Outcome::kRead) continue;
      std::optional<std::string> repaired;
      if (query.use_regex) repaired = repaired_utf8(buffer.text());
      const std::string_view text = repaired ? std::string_view(*repaired) : buffer.text();
      std::vector<ContentSink>& sinks = found[i];
      sinks.resize(matchers.size());
      for (std::size_t t = 0; t < matchers.size(); ++t) {
        if (cancel.load(std::memory_order_relaxed)) return;
        ContentSink& sink = sinks[t];
        sink.needle = needles[t];
        sink.case_sensitive = query.case_sensitive;
        sink.use_regex = query.use_regex;
        sink.max_snippets = max_snippets;
        const bool spoiled = std::any_of(spoilers[t].begin(), spoilers[t].end(), [&](const LiteralFinder& f) {
          return f.find(text, 0) != std::string_view::npos;
        });
        if (literal[t] && !spoiled) {
          search_literal_lines(text, *literal[t], query.whole_word, sink);
        } else {
          search_lines(text, own[t], sink);
        }
      }
    }
  };
  const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size());
  {
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
  }
  if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());

  TermCounts document_frequencies;
  ContentHits hits;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t t = 0; t < found[i].size(); ++t) {
      ContentSink& sink = found[i][t];
      if (sink.total == 0) continue;
      merge_sink(hits[keys[i]], std::move(sink), matchers[t].term(), repeats[t]);
      ++document_frequencies[std::string(matchers[t].term())];
    }
  }
  for (auto& [key, file_hits] : hits) file_hits.document_frequencies = document_frequencies;
  return hits;
}

}  // namespace

Result<ContentHits> search_file_content(const std::vector<std::filesystem::path>& files, const SearchQuery& query,
                                        const std::atomic<bool>& cancel) {
  // A file named twice (walked and also tracked) is one document.
  std::vector<std::string> keys(files.size());
  std::vector<bool> first_time(files.size(), false);
  std::unordered_set<std::string> named;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto key = tracked_path_key(files[i]);
    if (!key) return fail(key.error());
    first_time[i] = named.insert(*key).second;
    keys[i] = std::move(*key);
  }
  return search_content(files, keys, first_time, query, cancel, nullptr, MAX_SNIPPETS_PER_FILE);
}

Result<ContentHits> search_keyed_file_content(const std::vector<std::filesystem::path>& files,
                                              const std::vector<std::string>& keys, const SearchQuery& query,
                                              const std::atomic<bool>& cancel,
                                              std::vector<std::optional<SearchFileMetadata>>& metadata,
                                              LineKeeping lines) {
  metadata.assign(files.size(), std::nullopt);
  return search_content(files, keys, std::vector<bool>(files.size(), true), query, cancel, &metadata,
                        lines == LineKeeping::kKeepLines ? MAX_SNIPPETS_PER_FILE : 0);
}

}  // namespace tw::search
