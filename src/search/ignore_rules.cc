#include "search/ignore_rules.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>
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

}  // namespace

// The glob as a list of steps run side by side over the path, one pass over its bytes: a rule of many
// "*" takes time linear in the path instead of trying every split of it.
CompiledGlob::CompiledGlob(std::string_view glob) {
  std::size_t p = 0;
  while (p < glob.size()) {
    char g = glob[p];
    if (g == '*') {
      bool at_segment_start = p == 0 || glob[p - 1] == '/';
      std::size_t stars = p;
      while (stars < glob.size() && glob[stars] == '*') ++stars;
      bool double_star = stars - p >= 2 && at_segment_start && (stars == glob.size() || glob[stars] == '/');
      if (double_star && stars == glob.size()) {
        steps_.push_back({Step::kRest});  // trailing "**": everything below
        return;
      }
      steps_.push_back({double_star ? Step::kFolders : Step::kStar});  // "**/": zero or more folders
      p = double_star ? stars + 1 : stars;
      continue;
    }
    Step step{Step::kClass};
    if (g == '?') {
      step.set.set();
      ++p;
    } else if (g == '[') {
      // The class's extent depends on the glob alone, so one look per byte fills its set.
      std::size_t end = p + 1;
      for (int c = 0; c < 256; ++c) {
        std::size_t q = p + 1;
        Bracket b = match_bracket(glob, q, static_cast<unsigned char>(c));
        if (b == Bracket::kMalformed) {
          steps_.push_back({Step::kClass});  // an unclosed class matches nothing
          return;
        }
        if (b == Bracket::kMatch) step.set.set(static_cast<std::size_t>(c));
        end = q;
      }
      p = end;
    } else {
      if (g == '\\' && p + 1 < glob.size()) g = glob[++p];
      step = {Step::kByte, static_cast<unsigned char>(g)};
      ++p;
    }
    if (step.kind == Step::kClass) step.set.reset('/');
    steps_.push_back(step);
  }
}

bool CompiledGlob::matches(std::string_view path) const {
  const std::size_t n = steps_.size();
  // A live step is reached at a boundary (1), from where a star or "**/" may be skipped without taking a
  // byte, or, for "**/" only, inside a folder's name (2), from where only a "/" goes on.
  // Every entry of a walk meets every rule: a rule of common length keeps its two sets on the stack.
  constexpr std::size_t kOnStack = 64;
  std::array<char, 2 * (kOnStack + 1)> stack_sets{};
  std::vector<char> heap_sets(n < kOnStack ? 0 : 2 * (n + 1), 0);
  char* sets = n < kOnStack ? stack_sets.data() : heap_sets.data();
  std::span<char> now(sets, n + 1);
  std::span<char> next(sets + n + 1, n + 1);
  auto reach = [&](std::span<char> live, std::size_t i) {
    for (; i <= n && !(live[i] & 1); ++i) {
      live[i] |= 1;
      if (i == n || (steps_[i].kind != Step::kStar && steps_[i].kind != Step::kFolders)) break;
    }
  };
  auto rest_live = [&](std::span<const char> live) {
    for (std::size_t i = 0; i < n; ++i) {
      if (live[i] && steps_[i].kind == Step::kRest) return true;
    }
    return false;
  };
  reach(now, 0);
  for (char ch : path) {
    if (rest_live(now)) return true;
    auto c = static_cast<unsigned char>(ch);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!now[i]) continue;
      const Step& s = steps_[i];
      switch (s.kind) {
        case Step::kByte:
          if (c == s.byte) reach(next, i + 1);
          break;
        case Step::kClass:
          if (s.set.test(c)) reach(next, i + 1);
          break;
        case Step::kStar:
          if (c != '/') reach(next, i);
          break;
        case Step::kFolders:
          if (c == '/') {
            reach(next, i);
          } else {
            next[i] |= 2;
          }
          break;
        case Step::kRest:
          break;
      }
    }
    for (char live : next) any = any || live;
    if (!any) return false;
    std::swap(now, next);
  }
  return now[n] || rest_live(now);
}

namespace {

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

bool glob_matches_path(std::string_view glob, std::string_view path) { return CompiledGlob(glob).matches(path); }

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
    rule.glob = CompiledGlob(anchored ? std::string(line) : "**/" + std::string(line));
    rules.rules_.push_back(std::move(rule));
  }
  return rules;
}

IgnoreMatch IgnoreRules::match(std::string_view relative_path, bool is_dir) const {
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (it->glob.matches(relative_path)) return it->negated ? IgnoreMatch::kWhitelist : IgnoreMatch::kIgnore;
  }
  return IgnoreMatch::kNone;
}

}  // namespace tw::search
