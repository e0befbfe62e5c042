/*
 * Splits text into matched and plain pieces for glob, regex and literal queries. Glob queries are
 * first reduced to literal pieces, so they share the literal path, while a regex walks its own
 * matches. Case-insensitive literal search runs on a lower-cased copy, and found offsets are
 * mapped back so the output keeps the input's bytes. Long lines are cut to a window first and
 * highlighted afterwards, so fragment boundaries refer to the shortened text.
 */
#include "search/fragments.h"

#include <algorithm>

#include "search/pattern.h"
#include "search/words.h"
#include "text/unicode.h"

namespace tw::search {

namespace {

// Both limits count bytes, not characters, so cuts are moved to character starts; added ellipses
// come on top of the 80.
constexpr std::size_t kLineWindowBytes = 80;
constexpr std::size_t kLeadBytes = 20;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::vector<HighlightFragment> plain(std::string_view text) { return {{std::string(text), false}}; }

struct Occurrence {
  std::size_t begin;
  std::size_t end;
};

// Earliest occurrence at or after `from` in `haystack`; the longest term among those starting together.
std::optional<Occurrence> earliest_term(std::string_view haystack, std::size_t from,
                                        const std::vector<std::string>& terms, bool whole_word) {
  // For terms "foo" and "foobar" in "foobar", both begin at 0 and the larger end wins, so the
  // order of the terms does not matter.
  std::optional<Occurrence> best;
  std::string_view rest = haystack.substr(from);
  for (const std::string& term : terms) {
    // An empty term would be found at every position with zero length, and the caller's loop would
    // stop advancing.
    if (term.empty()) continue;
    std::optional<std::size_t> at;
    if (whole_word) {
      at = find_whole_word(rest, term);
    } else if (std::size_t p = rest.find(term); p != std::string_view::npos) {
      at = p;
    }
    if (!at) continue;
    Occurrence found{from + *at, from + *at + term.size()};
    if (!best || found.begin < best->begin || (found.begin == best->begin && found.end > best->end)) best = found;
  }
  return best;
}

// Where occurrences found in the searched copy lie in the input.
struct InputMap {
  // Engaged only for case-insensitive search. Lower-casing can change a character's byte length,
  // so positions in the copy must pass through start() and end() before they cut the input.
  std::optional<LoweredText> lowered;
  std::string_view input;

  InputMap(std::string_view text, bool case_sensitive) : input(text) {
    if (!case_sensitive) lowered.emplace(text);
  }
  // The view points into this object or the caller's text, so the map must outlive it.
  std::string_view searched() const { return lowered ? std::string_view(lowered->text()) : input; }
  std::size_t start(std::size_t pos) const { return lowered ? lowered->input_start(pos) : pos; }
  std::size_t end(std::size_t pos) const { return lowered ? lowered->input_end(pos) : pos; }
};

// Gives only the start of the first match, for placing the window. An absent or empty term, a
// pattern that yields no usable object, and no match all give nullopt, which makes the caller show
// the head of the line.
std::optional<std::size_t> first_regex_match(std::string_view text, const SearchQuery& query) {
  if (query.terms.empty() || query.terms.front().empty()) return std::nullopt;
  const SearchPattern* re = reused_search_pattern(query.terms.front(), query.case_sensitive, query.whole_word);
  if (!re) return std::nullopt;
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!re->next(text, 0, begin, end)) return std::nullopt;
  return begin;
}

std::string head_with_ellipsis(std::string_view text) {
  return std::string(text.substr(0, char_start_at_or_before(text, kLineWindowBytes))) + std::string(kEllipsis);
}

}  // namespace

std::vector<HighlightFragment> highlight_literal_terms(std::string_view text, const std::vector<std::string>& terms,
                                                       bool case_sensitive, bool whole_word) {
  InputMap map(text, case_sensitive);
  std::string_view searched = map.searched();
  std::vector<HighlightFragment> fragments;
  std::size_t p = 0;       // in the searched copy
  std::size_t p_in = 0;    // in the input
  while (p < searched.size()) {
    auto found = earliest_term(searched, p, terms, whole_word);
    if (!found) break;
    // Several positions in the copy can map to one input character. Clamping to p_in keeps the
    // input offsets from moving backwards, so no bytes are emitted twice; a piece that becomes
    // empty is skipped.
    std::size_t begin_in = std::max(map.start(found->begin), p_in);
    std::size_t end_in = std::max(map.end(found->end), begin_in);
    if (begin_in > p_in) fragments.push_back({std::string(text.substr(p_in, begin_in - p_in)), false});
    if (end_in > begin_in) fragments.push_back({std::string(text.substr(begin_in, end_in - begin_in)), true});
    p = found->end;
    p_in = end_in;
  }
  if (p_in < text.size()) fragments.push_back({std::string(text.substr(p_in)), false});
  if (fragments.empty()) return plain(text);
  return fragments;
}

std::vector<std::string> expand_glob_braces(std::string_view pattern) {
  std::vector<std::string> out;
  std::vector<std::string> pending{std::string(pattern)};
  // Depth-first in order, so the results keep the order of the alternatives.
  while (!pending.empty() && out.size() < kMaxGlobExpansions) {
    // The string is moved off the stack before the views below are taken, so growing `pending`
    // cannot invalidate them.
    std::string current = std::move(pending.back());
    pending.pop_back();
    std::size_t open = current.find('{');
    std::size_t close = open == std::string::npos ? std::string::npos : current.find('}', open + 1);
    // Without a complete pair the pattern is finished, and a lone brace stays in it as text.
    if (close == std::string::npos) {
      out.push_back(std::move(current));
      continue;
    }
    std::string_view prefix = std::string_view(current).substr(0, open);
    std::string_view inner = std::string_view(current).substr(open + 1, close - open - 1);
    std::string_view suffix = std::string_view(current).substr(close + 1);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      std::size_t comma = inner.find(',', start);
      std::string_view part = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      // Only the alternative is trimmed, so "a{b, c}" gives "ab" and "ac". The suffix may hold
      // further braces, which are expanded when this string is popped.
      parts.push_back(std::string(prefix) + std::string(text::trim(part)) + std::string(suffix));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Pushed in reverse because the stack pops from the back: "a{b,c}{d,e}" yields "abd", "abe",
    // "acd", "ace".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
  }
  return out;
}

std::vector<std::string> glob_literal_pieces(std::string_view glob, bool case_sensitive) {
  std::vector<std::string> pieces;
  auto add = [&](std::string piece) {
    if (piece.empty()) return;
    // Lower-casing comes before the comparison, so pieces differing only in case are kept once.
    if (!case_sensitive) piece = text::to_lower(piece);
    for (const std::string& held : pieces) {
      if (held == piece) return;
    }
    pieces.push_back(std::move(piece));
  };
  for (const std::string& pattern : expand_glob_braces(glob)) {
    std::string piece;
    bool skipping = false;
    for (char c : pattern) {
      if (c == '*' || c == '?') {
        add(std::move(piece));
        piece.clear();
        skipping = false;
      } else if (c == '[') {
        skipping = true;
      } else if (c == ']') {
        skipping = false;
      } else if (!skipping) {
        piece += c;
      }
    }
    add(std::move(piece));
  }
  return pieces;
}

// Glob is tested before regex, so it wins if both flags are set. Glob and regex use only the first
// term, while literal mode searches for all of them.
std::vector<HighlightFragment> build_highlight_fragments(std::string_view text, const SearchQuery& query) {
  if (text.empty() || query.terms.empty()) return plain(text);
  if (query.is_glob) {
    auto pieces = glob_literal_pieces(query.terms.front(), query.case_sensitive);
    if (pieces.empty()) return plain(text);
    // Whole-word matching is off here because the pieces are parts of names cut at wildcards.
    return highlight_literal_terms(text, pieces, query.case_sensitive, false);
  }
  if (!query.use_regex) return highlight_literal_terms(text, query.terms, query.case_sensitive, query.whole_word);

  if (query.terms.front().empty()) return plain(text);
  const SearchPattern* re = reused_search_pattern(query.terms.front(), query.case_sensitive, query.whole_word);
  if (!re) return plain(text);
  std::vector<HighlightFragment> fragments;
  std::size_t last_end = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!re->next(text, pos, begin, end)) break;
    if (begin > last_end) fragments.push_back({std::string(text.substr(last_end, begin - last_end)), false});
    if (end > begin) fragments.push_back({std::string(text.substr(begin, end - begin)), true});
    // Advanced for empty matches too: the plain text before one has just been emitted, so the next
    // plain piece must start here.
    last_end = end;
    // An empty match moves the search one character on, so matches never overlap or repeat.
    pos = end > begin ? end : char_start_at_or_after(text, end + 1);
  }
  if (last_end < text.size()) fragments.push_back({std::string(text.substr(last_end)), false});
  if (fragments.empty()) return plain(text);
  return fragments;
}

std::optional<MatchedLine> build_matched_line(const LineSnippet& snippet, const SearchQuery& query) {
  if (!snippet.line_number) return std::nullopt;
  std::string_view trimmed = text::trim(snippet.text);
  std::string display;
  if (trimmed.size() <= kLineWindowBytes) {
    display = std::string(trimmed);
  } else {
    std::optional<std::size_t> first;
    // Glob queries never look for an occurrence, so their long lines show the head.
    if (!query.terms.empty() && !query.is_glob) {
      if (query.use_regex) {
        first = first_regex_match(trimmed, query);
      } else {
        InputMap map(trimmed, query.case_sensitive);
        if (auto found = earliest_term(map.searched(), 0, query.terms, query.whole_word)) {
          first = map.start(found->begin);
        }
      }
    }
    if (!first) {
      display = head_with_ellipsis(trimmed);
    } else {
      // With 200 bytes and a match at 100, the window is 80 to 160 with an ellipsis on both sides.
      // A match at 10 starts it at 0; one at 190 gives 170 to 200, with only the leading ellipsis.
      std::size_t start = *first >= kLeadBytes ? char_start_at_or_after(trimmed, *first - kLeadBytes) : 0;
      std::size_t end = start + kLineWindowBytes;
      end = end >= trimmed.size() ? trimmed.size() : char_start_at_or_before(trimmed, end);
      if (start > 0) display += kEllipsis;
      display += trimmed.substr(start, end - start);
      if (end < trimmed.size()) display += kEllipsis;
    }
  }
  // The search runs again on the display text, because offsets found in the trimmed line do not
  // fit the window.
  return MatchedLine{*snippet.line_number, build_highlight_fragments(display, query)};
}

}  // namespace tw::search
