/*
 * Turns typed text into an RE2 expression and walks its matches, on request keeping just those
 * that stand on whole words. compile_search_pattern escapes or translates the source, compiles it
 * and hands the engine to a SearchPattern, whose next filters the engine's matches by word
 * boundary. reused_search_pattern keeps one compiled pattern per thread, so the pointer it returns
 * holds only until that thread asks with other arguments.
 */
#include "search/pattern.h"

#include <memory>

#include "search/words.h"

namespace tw::search {

namespace {

// The classes spelled so that RE2 and the page's engine (with its Unicode flag) read them alike: no
// \x{...} or \u escapes, the byte-order mark as the character itself.
constexpr std::string_view kWordChars = "\\p{L}\\p{M}\\p{N}_";
// Both lists are bare class members, so they fit inside a class the user opened as well as in a
// new pair of brackets.
constexpr std::string_view kSpaceChars = "\\t\\n\\x0B\\f\\r\\p{Z}\xEF\xBB\xBF";

}  // namespace

std::string escape_literal_term(std::string_view term) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(term.size() * 2);
  for (char c : term) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string translate_user_pattern(std::string_view pattern) {
  static const std::string word = std::string(kWordChars);
  static const std::string space = std::string(kSpaceChars);
  std::string out;
  out.reserve(pattern.size() + 16);
  bool in_class = false;
  std::size_t class_start = 0;  // position in `pattern` just after "[" or "[^"
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // An escape is consumed together with its next byte, so "\[" opens no class and "\]" closes
    // none. A lone backslash at the end is copied as it is, and the engine then rejects the
    // pattern.
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[++i];
      switch (e) {
        case 'w': out += in_class ? word : "[" + word + "]"; break;
        case 'W': out += in_class ? std::string("\\W") : "[^" + word + "]"; break;
        case 'd': out += "\\p{Nd}"; break;
        case 'D': out += "\\P{Nd}"; break;
        case 's': out += in_class ? space : "[" + space + "]"; break;
        case 'S': out += in_class ? std::string("\\S") : "[^" + space + "]"; break;
        default:
          out += '\\';
          out += e;
      }
      continue;
    }
    out += c;
    if (!in_class && c == '[') {
      in_class = true;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      // A "]" at this position is a member, not the end: in "[]a]" class_start is 1, so the "]" at
      // 1 is kept and the one at 3 closes.
      class_start = i + 1;
    } else if (in_class && c == ']' && i != class_start) {
      in_class = false;
    }
  }
  return out;
}

bool SearchPattern::next(std::string_view text, std::size_t pos, std::size_t& begin, std::size_t& end) const {
  const re2::StringPiece subject(text.data(), text.size());
  while (pos <= text.size()) {
    re2::StringPiece match;
    if (!re_->Match(subject, pos, text.size(), RE2::UNANCHORED, &match, 1)) return false;
    begin = static_cast<std::size_t>(match.data() - text.data());
    end = begin + match.size();
    if (!whole_word_ || (word_boundary_at(text, begin) && word_boundary_at(text, end))) return true;
    if (begin >= text.size()) return false;
    // Resumes one character after the rejected start, not after its end, so an overlapping match
    // is still found. For "cat" in "concat cat" the match at 3 fails the boundary test and the one
    // at 7 is returned.
    pos = char_start_at_or_after(text, begin + 1);
  }
  return false;
}

bool SearchPattern::found_in(std::string_view text) const {
  if (!whole_word_) return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
  std::size_t begin = 0;
  std::size_t end = 0;
  return next(text, 0, begin, end);
}

Result<SearchPattern> compile_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word,
                                             bool literal, bool line_anchors) {
  std::string source = literal ? escape_literal_term(pattern) : translate_user_pattern(pattern);
  // Added after escaping, or a literal term would have the flag group escaped as text.
  if (line_anchors) source.insert(0, "(?m)");
  RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(source, options);
  if (!re->ok()) return fail(re->error());
  return SearchPattern(std::move(re), whole_word);
}

const SearchPattern* reused_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word) {
  struct Entry {
    std::string pattern;
    bool case_sensitive = false;
    bool whole_word = false;
    std::unique_ptr<SearchPattern> compiled;
    bool valid = false;
  };
  thread_local Entry last;
  // The valid flag tells the first call apart from a real request for an empty pattern with both
  // options off.
  if (!last.valid || last.pattern != pattern || last.case_sensitive != case_sensitive || last.whole_word != whole_word) {
    auto compiled = compile_search_pattern(pattern, case_sensitive, whole_word);
    // A failed compile is remembered as null, so asking again for the same bad pattern does not
    // compile it again.
    last.compiled = compiled ? std::make_unique<SearchPattern>(std::move(compiled).value()) : nullptr;
    last.pattern = std::string(pattern);
    last.case_sensitive = case_sensitive;
    last.whole_word = whole_word;
    last.valid = true;
  }
  return last.compiled.get();
}

}  // namespace tw::search
