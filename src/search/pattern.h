// The user's search pattern compiled for the linear-time engine: a regular expression as typed, or a
// literal term escaped. Shared by the content search, the highlighting and the editor find.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "common/result.h"

namespace tw::search {

// A backslash before each of \ . + * ? ( ) | [ ] { } ^ $; everything else unchanged.
std::string escape_literal_term(std::string_view term);

// A regular expression as the user typed it, with \w \W \d \D \s \S given their Unicode meaning
// (letters, marks, numbers and "_"; decimal digits; Unicode white space as the page's engine has it),
// in a syntax that both the core's engine and the page's editor read the same way. \W and \S inside
// a bracket expression keep the engine's meaning; everything else is copied unchanged.
std::string translate_user_pattern(std::string_view pattern);

// A compiled search pattern. With `whole_word`, a match counts only where a Unicode word boundary
// stands at both of its ends (the engine's own \b knows ASCII word characters only).
class SearchPattern {
 public:
  SearchPattern(std::unique_ptr<RE2> re, bool whole_word) : re_(std::move(re)), whole_word_(whole_word) {}
  // The leftmost match starting at or after `pos` (the text before `pos` is context).
  bool next(std::string_view text, std::size_t pos, std::size_t& begin, std::size_t& end) const;
  bool found_in(std::string_view text) const;
  const RE2& engine() const { return *re_; }

 private:
  std::unique_ptr<RE2> re_;
  bool whole_word_;
};

// Compiles a regex-mode `pattern` (translated as above) or, with `literal`, an escaped term; case-
// insensitive unless `case_sensitive`; with `line_anchors`, "^" and "$" also stand at line feeds. The
// error is the engine's text.
Result<SearchPattern> compile_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word,
                                             bool literal = false, bool line_anchors = false);

// The regex-mode pattern compiled once per thread for as long as the same pattern and options are
// asked for (highlighting compiles one per line otherwise); nothing when it does not compile.
const SearchPattern* reused_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word);

}  // namespace tw::search
