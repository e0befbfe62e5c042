// Cutting a file name or a matched line into highlighted and plain pieces, by the query's mode.
// Pure functions; a pattern that does not compile only means no highlights.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/line_snippet.h"
#include "search/query.h"

namespace tw::search {

struct HighlightFragment {
  std::string text;
  bool is_match = false;

  bool operator==(const HighlightFragment&) const = default;
};

struct MatchedLine {
  std::uint64_t line_number = 0;
  std::vector<HighlightFragment> fragments;
};

// Never empty; the fragments' texts joined give `text` exactly.
std::vector<HighlightFragment> build_highlight_fragments(std::string_view text, const SearchQuery& query);

// The snippet trimmed and, when longer than 80 bytes, windowed around its first occurrence; nothing
// for a snippet without a line number.
std::optional<MatchedLine> build_matched_line(const LineSnippet& snippet, const SearchQuery& query);

// Literal terms over a text: the earliest occurrence wins, the longest term among those starting
// together; the terms are already lower-cased unless `case_sensitive`.
std::vector<HighlightFragment> highlight_literal_terms(std::string_view text, const std::vector<std::string>& terms,
                                                       bool case_sensitive, bool whole_word);

// "a{b,c}" gives "ab" and "ac"; nested braces are not paired. At most kMaxGlobExpansions patterns.
inline constexpr std::size_t kMaxGlobExpansions = 256;
std::vector<std::string> expand_glob_braces(std::string_view pattern);

// The literal runs of the glob's expansions (wildcards split them, bracket classes are dropped),
// lower-cased unless `case_sensitive`, without repeats.
std::vector<std::string> glob_literal_pieces(std::string_view glob, bool case_sensitive);

}  // namespace tw::search
