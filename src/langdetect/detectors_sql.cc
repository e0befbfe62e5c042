// The SQL detector: rejects code, markup, stylesheets, templates, module files and Markdown, then
// weighs statements, clauses, column types, comments and semicolons.
#include <algorithm>
#include <array>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// Indices into kSources, in the same order as its entries; kSqlCount must stay last because it
// sizes the array.
enum SqlPattern : std::size_t {
  kCodeStatement,
  kComponent,
  kStyleRule,
  kTemplate,
  kSystemsItems,
  kModuleFile,
  kMarkdown,
  kDefinition,
  kDataStatement,
  kClause,
  kColumnType,
  kSqlCount,
};

// Sources with a bare "^" are tried on one line at a time through matching(), while those with
// (?m) run over the whole text. Moving a pattern from one use to the other needs its flag changed
// too, or "^" would match at the start of the text alone.
constexpr std::array<std::string_view, kSqlCount> kSources = {
    R"~((?i)^\s*(import\s|from\s+[\w.]+\s+import|export\s|def\s|class\s|func\s|fn\s|package\s|const\s|let\s|var\s|pub\s))~",
    R"~(<[A-Z]\w+|className=|"use (client|server)"|</[A-Z]\w+)~",
    R"~(^\s*[\w.\-\[\]#:>~+*]+\s*\{|^\s*@(media|keyframes|import|layer|mixin|include)\b|:\s*(var\(--|inherit|initial|none))~",
    R"~(<%[=\-]?\s|%>|^\s*end\s*$|\bdo\s*\|)~",
    R"~((?m)^\s*(fn\s+\w+|let\s+mut\s|impl\s+\w|pub\s+(fn|struct|enum|mod)|use\s+\w+::\w+|#\[derive))~",
    R"~((?m)^(module\s+\w+[\w./\-]*|require\s+\(|go\s+\d+\.\d+))~",
    R"~((?m)^(#{1,6}\s|\*\*|```|\|.+\|.+\||\[.+?\]\(.+?\)|^\s*[\-*+]\s+\S))~",
    R"~((?i)^\s*(CREATE|ALTER|DROP)\s+(TABLE|INDEX|VIEW|DATABASE|SCHEMA|PROCEDURE|FUNCTION|TRIGGER|SEQUENCE)\b)~",
    R"~((?i)^\s*(SELECT\s+(DISTINCT\s+)?(TOP\s+\d+\s+)?(\*|\w+\s*(,|\s+FROM))|INSERT\s+INTO|UPDATE\s+\w+\s+SET|DELETE\s+FROM|MERGE\s+INTO)\b)~",
    R"~((?i)\b(FROM\s+\w+|WHERE\s+\w+|GROUP\s+BY|ORDER\s+BY|HAVING\s+|JOIN\s+\w+|ON\s+\w+\.\w+|LIMIT\s+\d|OFFSET\s+\d)\b)~",
    R"~((?i)\b(VARCHAR|INTEGER|BIGINT|DECIMAL|BOOLEAN|TIMESTAMP|PRIMARY\s+KEY|FOREIGN\s+KEY|NOT\s+NULL|DEFAULT\s+\S|UNIQUE\b|REFERENCES\s+\w+)\b)~",
};

const Regex& pattern(SqlPattern which) {
  static const auto compiled = compile_detector_patterns("sql", kSources);
  return *compiled[which];
}

}  // namespace

void detail::add_sql_pattern_sources(std::vector<std::string>& out) {
  out.insert(out.end(), kSources.begin(), kSources.end());
}

bool looks_like_sql(std::string_view text, bool) {
  if (text.empty() || text.front() == '<' || text.front() == '[' || text.front() == '{') return false;
  const std::vector<std::string_view> lines = nonblank_lines(text);
  if (lines.size() < 2) return false;
  // Two lists are kept: code drives the ratios and counts, while lines still holds the comment
  // lines that the "--" bonus looks for.
  const std::vector<std::string_view> code = list_lines_skip_sql_comments(lines);
  // Text made up of comments stops here, which also keeps the division below from having a zero
  // divisor.
  if (code.empty()) return false;
  const Subject subject = Subject::of(text);
  auto matching = [&](SqlPattern which) { return count_matching_lines(code, pattern(which), subject); };

  // Tolerates one statement of another language in twenty lines: 1 of 20 is exactly 0.05 and
  // passes, 1 of 19 is about 0.053 and is refused.
  if (static_cast<double>(matching(kCodeStatement)) / static_cast<double>(code.size()) > 0.05) return false;
  // For these patterns a single matching line is enough to refuse the text.
  if (matching(kComponent) > 0 || matching(kStyleRule) > 0 || matching(kTemplate) > 0) return false;
  if (pattern(kSystemsItems).is_match(subject) || pattern(kModuleFile).is_match(subject) ||
      pattern(kMarkdown).is_match(subject)) {
    return false;
  }
  if (std::any_of(code.begin(), code.end(), [](std::string_view l) { return l.find("=>") != std::string_view::npos; })) {
    return false;
  }

  // A definition line gives 5 and a data statement 3, against a threshold of 6. One CREATE TABLE
  // therefore still needs a column type, a clause or two semicolon lines, and one SELECT with a
  // clause reaches 3 + 2 = 5 and needs one point more. Two data statements pass alone.
  std::size_t score = 5 * matching(kDefinition) + 3 * matching(kDataStatement);
  if (pattern(kClause).is_match(subject)) score += 2;
  if (pattern(kColumnType).is_match(subject)) score += 3;
  // The comment bonus requires 3 points already, because lines starting with "--" occur in other
  // languages and in plain text as well.
  if (score >= 3 && std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with("--"); })) {
    score += 2;
  }
  // At least two code lines must end in a semicolon; further ones add nothing.
  if (std::count_if(code.begin(), code.end(), [](std::string_view l) { return l.ends_with(';'); }) >= 2) score += 1;
  return score >= 6;
}

}  // namespace tw::langdetect
