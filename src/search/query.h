// How a typed sidebar query becomes the analysed query that matching, scoring and highlighting read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::search {

struct SearchQuery {
  std::string raw;         // trimmed of Unicode white space
  std::string normalized;  // raw lower-cased, or raw itself when case-sensitive
  // Literal mode: the white-space separated pieces of `normalized`, repeats kept. Regex and glob mode:
  // one term, `raw` as typed. Empty for an empty query.
  std::vector<std::string> terms;
  bool case_sensitive = false;
  bool whole_word = false;
  bool use_regex = false;
  bool is_glob = false;
};

struct SearchOptions {
  bool case_sensitive = false;
  bool whole_word = false;
  bool use_regex = false;
};

// The regex option wins over glob detection; a query with "*" or "?", or with both "[" and "]", or
// with both "{" and "}" is a glob; anything else is literal.
SearchQuery analyze_search_query(std::string_view text, const SearchOptions& options);

// Which places a filter mode searches; any text but the three known ones searches nothing.
struct ScopeSelection {
  bool notes_folder = false;
  bool local_files = false;
};
ScopeSelection scope_for_filter_mode(std::string_view filter_mode);

}  // namespace tw::search
