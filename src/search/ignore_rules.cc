#include "search/ignore_rules.h"

#include <cctype>

namespace tw::search {

namespace {

enum class Bracket { kMatch, kNoMatch, kMalformed };

bool in_named_class(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  return false;
}

// Matches the class starting after "[" at glob[p] against byte c; moves p past the closing "]".
Bracket match_bracket(std::string_view glob, std::size_t& p, unsigned char c) {
  bool negate = p < glob.size() && (glob[p] == '!' || glob[p] == '^');
  if (negate) ++p;
  bool matched = false;
  bool first = true;
  while (p < glob.size()) {
    char g = glob[p];
    if (g == ']' && !first) {
      ++p;
      return matched != negate ? Bracket::kMatch : Bracket::kNoMatch;
    }
    first = false;
    if (g == '[' && p + 1 < glob.size() && glob[p + 1] == ':') {
      std::size_t close = glob.find(":]", p + 2);
      if (close == std::string_view::npos) return Bracket::kMalformed;
      matched = matched || in_named_class(glob.substr(p + 2, close - p - 2), c);
      p = close + 2;
      continue;
    }
    if (g == '\\' && p + 1 < glob.size()) g = glob[++p];
    auto low = static_cast<unsigned char>(g);
    ++p;
    if (p + 1 < glob.size() && glob[p] == '-' && glob[p + 1] != ']') {
      char h = glob[p + 1];
      p += 2;
      if (h == '\\' && p < glob.size()) h = glob[p++];
      matched = matched || (c >= low && c <= static_cast<unsigned char>(h));
    } else {
      matched = matched || c == low;
    }
  }
  return Bracket::kMalformed;
}

bool match_from(std::string_view glob, std::size_t p, std::string_view text, std::size_t t) {
  while (p < glob.size()) {
    char g = glob[p];
    if (g == '*') {
      bool at_segment_start = p == 0 || glob[p - 1] == '/';
      std::size_t stars = p;
      while (stars < glob.size() && glob[stars] == '*') ++stars;
      bool double_star = stars - p >= 2 && at_segment_start && (stars == glob.size() || glob[stars] == '/');
      if (double_star) {
        if (stars == glob.size()) return true;  // trailing "**": everything below
        std::size_t after = stars + 1;            // past "**/": zero or more folders
        if (match_from(glob, after, text, t)) return true;
        for (std::size_t i = t; i < text.size(); ++i) {
          if (text[i] == '/' && match_from(glob, after, text, i + 1)) return true;
        }
        return false;
      }
      for (std::size_t i = t;; ++i) {
        if (match_from(glob, stars, text, i)) return true;
        if (i >= text.size() || text[i] == '/') return false;
      }
    }
    if (t >= text.size()) return false;
    auto c = static_cast<unsigned char>(text[t]);
    if (g == '?') {
      if (c == '/') return false;
    } else if (g == '[') {
      if (c == '/') return false;
      std::size_t q = p + 1;
      Bracket b = match_bracket(glob, q, c);
      if (b != Bracket::kMatch) return false;
      p = q;
      ++t;
      continue;
    } else {
      if (g == '\\' && p + 1 < glob.size()) g = glob[++p];
      if (static_cast<unsigned char>(g) != c) return false;
    }
    ++p;
    ++t;
  }
  return t == text.size();
}

// Trailing spaces go unless escaped by a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    if (end >= 2 && line[end - 2] == '\\') break;
    --end;
  }
  return line.substr(0, end);
}

}  // namespace

bool glob_matches_path(std::string_view glob, std::string_view path) { return match_from(glob, 0, path, 0); }

IgnoreRules IgnoreRules::parse(std::string_view content) {
  IgnoreRules rules;
  std::size_t start = 0;
  while (start <= content.size()) {
    std::size_t nl = content.find('\n', start);
    std::string_view line = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? content.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    line = trim_trailing_spaces(line);
    if (line.empty()) continue;
    Rule rule;
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.size() >= 2 && line[0] == '\\' && (line[1] == '!' || line[1] == '#')) {
      line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    bool anchored = line.find('/') != std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    if (line.empty()) continue;
    rule.glob = anchored ? std::string(line) : "**/" + std::string(line);
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

IgnoreMatch IgnoreRules::match(std::string_view relative_path, bool is_dir) const {
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (glob_matches_path(it->glob, relative_path)) return it->negated ? IgnoreMatch::kWhitelist : IgnoreMatch::kIgnore;
  }
  return IgnoreMatch::kNone;
}

}  // namespace tw::search
