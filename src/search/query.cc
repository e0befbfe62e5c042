/*
 * Trims a typed query, sorts it into regular expression, glob or literal text, and cuts just the
 * literal kind into terms. Literal terms come from the normalized text and so are already
 * lower-cased when case does not matter; regex and glob terms keep the typed case and leave
 * folding to the compiled pattern.
 */
#include "search/query.h"

#include "text/unicode.h"

namespace tw::search {

namespace {

bool looks_like_glob(std::string_view raw) {
  auto has = [&](char c) { return raw.find(c) != std::string_view::npos; };
  // A bracket or brace needs its partner: "a[0" stays literal, "a[0]" is a glob.
  return has('*') || has('?') || (has('[') && has(']')) || (has('{') && has('}'));
}

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  std::size_t piece_start = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    // next_code_point moves pos past the character, so its start is saved first.
    std::size_t char_start = pos;
    bool space = text::is_white_space(text::next_code_point(text, pos));
    if (space && in_piece) pieces.emplace_back(text.substr(piece_start, char_start - piece_start));
    if (!space && !in_piece) piece_start = char_start;
    in_piece = !space;
  }
  // A piece that runs to the end has no white space after it to close it in the loop.
  if (in_piece) pieces.emplace_back(text.substr(piece_start));
  return pieces;
}

}  // namespace

SearchQuery analyze_search_query(std::string_view text, const SearchOptions& options) {
  SearchQuery query;
  query.raw = std::string(text::trim(text));
  query.normalized = options.case_sensitive ? query.raw : text::to_lower(query.raw);
  query.case_sensitive = options.case_sensitive;
  query.whole_word = options.whole_word;
  query.use_regex = options.use_regex;
  if (options.use_regex) {
    if (!query.raw.empty()) query.terms.push_back(query.raw);
  } else if (looks_like_glob(query.raw)) {
    query.is_glob = true;
    query.terms.push_back(query.raw);
  } else {
    query.terms = split_at_white_space(query.normalized);
  }
  return query;
}

ScopeSelection scope_for_filter_mode(std::string_view filter_mode) {
  if (filter_mode == "unified") return {true, true};
  if (filter_mode == "vellums") return {true, false};
  if (filter_mode == "local") return {false, true};
  return {};
}

}  // namespace tw::search
