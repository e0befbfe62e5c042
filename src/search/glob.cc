/*
 * Translates a glob into an RE2 pattern and matches whole subjects against it. compile_glob walks
 * the glob once, handing bracket classes to append_class and ordinary characters to
 * append_literal. Backslashes become "/" in both pattern and subject, so either separator matches
 * the other and a backslash cannot escape a wildcard.
 */
#include "search/glob.h"

#include <string>

namespace tw::search {

namespace {

// Letters and digits are excluded because a backslash can give them a special meaning in RE2;
// bytes from 0x80 up pass unescaped, keeping UTF-8 sequences whole.
bool is_ascii_punct(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && u > 0x20;
}

// One character of the glob, as the engine's literal. Both separators become "/".
void append_literal(std::string& out, char c) {
  if (c == '\\') c = '/';
  if (is_ascii_punct(c)) out += '\\';
  out += c;
}

// A class from `glob[at]` (just past "["); returns the position after its "]", or npos when open.
std::size_t append_class(std::string& out, std::string_view glob, std::size_t at) {
  out += '[';
  if (at < glob.size() && (glob[at] == '!' || glob[at] == '^')) {
    out += '^';
    ++at;
  }
  bool first = true;
  for (; at < glob.size(); ++at, first = false) {
    char c = glob[at];
    // A "]" in first place is a literal member, so "[]a]" matches "]" or "a".
    if (c == ']' && !first) {
      out += ']';
      return at + 1;
    }
    // A dash between two members stays a range operator; at either edge, as in "[a-]", it is
    // escaped.
    if (c == '-' && !first && at + 1 < glob.size() && glob[at + 1] != ']') {
      out += '-';
    } else {
      append_literal(out, c);
    }
  }
  return std::string_view::npos;
}

}  // namespace

Result<std::unique_ptr<RE2>> compile_glob(std::string_view glob, bool case_sensitive) {
  std::string pattern;
  int open_braces = 0;
  for (std::size_t i = 0; i < glob.size();) {
    char c = glob[i];
    if (c == '*') {
      // "*" also crosses "/", and with dot_nl it crosses newlines.
      pattern += ".*";
    } else if (c == '?') {
      pattern += '.';
    } else if (c == '[') {
      std::size_t next = append_class(pattern, glob, i + 1);
      if (next == std::string_view::npos) return fail("unclosed character class");
      i = next;
      continue;
    } else if (c == '{') {
      pattern += "(?:";
      ++open_braces;
    } else if (c == '}' && open_braces > 0) {
      // Groups may nest: "{a,b{c,d}}" becomes "(?:a|b(?:c|d))". Outside braces, "}" and "," are
      // literals.
      pattern += ')';
      --open_braces;
    } else if (c == ',' && open_braces > 0) {
      pattern += '|';
    } else {
      append_literal(pattern, c);
    }
    ++i;
  }
  if (open_braces > 0) return fail("unclosed alternative");
  RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_dot_nl(true);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) return fail(re->error());
  return re;
}

bool glob_matches(const RE2& glob, std::string_view subject) {
  std::string text(subject);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return RE2::FullMatch(text, glob);
}

}  // namespace tw::search
