/*
 * Cuts a text down to the lines worth testing, counts pattern matches in lines or whole texts, and
 * compiles the detectors' pattern lists. The line filters return views into the caller's text,
 * which must outlive them; strip_quoted builds a new string instead. Patterns go through
 * compile_or_die, so a pattern that cannot be translated ends the process rather than reaching a
 * caller.
 */
#include <utility>

#include "langdetect/custom_detectors.h"
#include "langdetect/file_name.h"
#include "langdetect/text.h"

namespace tw::langdetect {

std::vector<std::string_view> nonblank_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view line : split_lines(text)) {
    line = trim(line);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::vector<std::string_view> nonblank_lines_skip_hash(std::string_view text) {
  // The temporary vector of lines dies after this statement, but the result holds views into
  // `text`, not into that vector.
  return list_lines_skip_hash(split_lines(text));
}

std::vector<std::string_view> list_lines_skip_hash(std::span<const std::string_view> lines) {
  std::vector<std::string_view> out;
  for (std::string_view line : lines) {
    line = trim(line);
    if (!line.empty() && line.front() != '#') out.push_back(line);
  }
  return out;
}

std::vector<std::string_view> nonblank_lines_skip_c_comments(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> out;
  for (std::string_view line : split_lines(text)) {
    // The limit counts kept lines, not lines read, so leading blanks and comments do not use it
    // up; a limit of 0 gives an empty list.
    if (out.size() >= limit) break;
    line = trim(line);
    if (line.empty() || line.front() == '*' || line.starts_with("//") || line.starts_with("/*")) continue;
    out.push_back(line);
  }
  return out;
}

std::vector<std::string_view> nonblank_lines_skip_slash_hash(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view line : split_lines(text)) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.starts_with("//") || trimmed.front() == '#') continue;
    // Keeps the line with its indentation; the trimmed copy serves only to decide.
    out.push_back(line);
  }
  return out;
}

std::vector<std::string_view> list_lines_skip_sql_comments(std::span<const std::string_view> lines) {
  std::vector<std::string_view> out;
  for (std::string_view line : lines) {
    if (line.size() >= 2 && (line.starts_with("--") || line.starts_with("/*"))) continue;
    out.push_back(line);
  }
  return out;
}

std::size_t count_matching_lines(std::span<const std::string_view> lines, const Regex& pattern, const Subject& whole) {
  std::size_t n = 0;
  for (std::string_view line : lines) {
    // A line adds one however many matches it holds.
    if (pattern.is_match(whole.part(line))) ++n;
  }
  return n;
}

// Drops the quotes and what lies between them: `x="a,b",y` becomes `x=,y`. A quote left open drops
// the rest of the line, and a backslash does not protect a quote.
std::string strip_quoted(std::string_view line) {
  std::string out;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      out += c;
    }
  }
  return out;
}

// Steps as Regex::find_all does but stores nothing and stops at `limit`. With `a*` on "baa" it
// counts the empty match at 0, steps over "b", counts 1-3, and ignores the empty match at 3
// because the last one ended there: 2.
std::size_t count_up_to(const Regex& pattern, const Subject& subject, std::size_t limit) {
  std::size_t n = 0;
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (n < limit && pos <= subject.text.size()) {
    const auto match = pattern.find_at(subject, pos);
    if (!match) break;
    if (match->begin == match->end && last_end == match->end) {
      if (pos >= subject.text.size()) break;
      next_code_point(subject.text, pos);
      continue;
    }
    ++n;
    last_end = match->end;
    pos = match->end;
  }
  return n;
}

std::vector<std::unique_ptr<Regex>> compile_detector_patterns(std::string_view id,
                                                              std::span<const std::string_view> sources) {
  std::vector<std::unique_ptr<Regex>> out;
  out.reserve(sources.size());
  for (std::string_view source : sources) out.push_back(compile_or_die(id, "bad pattern", source));
  return out;
}

int WeightedList::sum(const Subject& subject) const {
  int total = 0;
  // Each matching pattern adds its weight once, however often it occurs: weights 3, -2, 5 with
  // patterns 0 and 2 matching give 8.
  for (int i : set->matching(subject)) total += weights[static_cast<std::size_t>(i)];
  return total;
}

WeightedList compile_weighted(std::string_view id, std::span<const WeightedSource> sources) {
  WeightedList list;
  for (const WeightedSource& s : sources) {
    list.patterns.push_back(compile_or_die(id, "bad pattern", s.source));
    list.weights.push_back(s.weight);
  }
  std::vector<const Regex*> members;
  // The set holds plain pointers to the Regex objects that `patterns` owns. Moving the list moves
  // the owners, not the objects, so the pointers stay valid; removing or reordering patterns would
  // break them and the shared index with `weights`.
  for (const auto& p : list.patterns) members.push_back(p.get());
  list.set = std::make_unique<RegexSet>(std::move(members));
  return list;
}

std::vector<std::string> detector_pattern_sources() {
  std::vector<std::string> out;
  detail::add_data_pattern_sources(out);
  detail::add_markup_pattern_sources(out);
  detail::add_markdown_pattern_sources(out);
  detail::add_stylesheet_pattern_sources(out);
  detail::add_config_pattern_sources(out);
  detail::add_sql_pattern_sources(out);
  detail::add_prompt_pattern_sources(out);
  return out;
}

}  // namespace tw::langdetect
