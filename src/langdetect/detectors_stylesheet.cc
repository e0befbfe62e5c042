// Stylesheet detectors: the braced preprocessor syntax (scss) and the indented one (sass).
#include <algorithm>
#include <array>
#include <optional>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

enum ScssPattern : std::size_t { kScssVariable, kScssAtRule, kScssSelector, kScssCount };
// Both enums index their own source array by position. The first two Sass entries repeat the SCSS
// variable and at-rule sources, so both detectors pass through the same gate in
// preprocessor_lines.
enum SassPattern : std::size_t { kSassVariable, kSassAtRule, kSassIndentedProperty, kSassBareVariable, kSassCount };

// A variable's colon is never doubled: "$Pkg::name" is a Perl package variable, "$crate::" a Rust macro's.
constexpr std::array<std::string_view, kScssCount> kScssSources = {
    R"~(^\s*\$[\w\-]+\s*:\s*[^:\s].*$)~",
    R"~(^\s*@(mixin|include|extend|use|forward)\b)~",
    R"~(([.#][\w\-]+|[a-z][\w\-]*)\s*\{\s*$)~",
};

// The last source is the variable pattern without semicolons or braces: "$gap: 4px" matches both,
// "$gap: 4px;" matches the first one alone. The property pattern needs two leading white space
// characters, so it must be given untrimmed lines.
constexpr std::array<std::string_view, kSassCount> kSassSources = {
    R"~(^\s*\$[\w\-]+\s*:\s*[^:\s].*$)~",
    R"~(^\s*@(mixin|include|extend|use|forward)\b)~",
    R"~(^\s{2,}[a-z\-]+\s*:\s*[^;{}]+\s*$)~",
    R"~(^\s*\$[\w\-]+\s*:\s*[^:;{}\s][^;{}]*$)~",
};

const Regex& scss(ScssPattern which) {
  static const auto compiled = compile_detector_patterns("scss", kScssSources);
  return *compiled[which];
}

const Regex& sass(SassPattern which) {
  static const auto compiled = compile_detector_patterns("sass", kSassSources);
  return *compiled[which];
}

// The empty test comes first because front() on an empty view is undefined.
bool opens_as_data_or_markup(std::string_view text) {
  return text.empty() || text.front() == '<' || text.front() == '[' || text.front() == '{';
}

bool has_brace(std::span<const std::string_view> lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](std::string_view line) { return line.find_first_of("{}") != std::string_view::npos; });
}

// The code lines of a text that shows a preprocessor variable or at-rule; nothing otherwise.
struct Stylesheet {
  // These views point into the text given to preprocessor_lines, so a Stylesheet must not outlive
  // it.
  std::vector<std::string_view> lines;
  Subject subject;
  std::size_t at_rules = 0;
};

// The gate shared by both detectors: it returns nothing for text opening like data or markup, for
// fewer than two code lines, and for text with neither a variable nor an at-rule. The at-rule
// count is kept because both callers score it again.
std::optional<Stylesheet> preprocessor_lines(std::string_view text, const Regex& variable, const Regex& at_rule) {
  if (opens_as_data_or_markup(text)) return std::nullopt;
  Stylesheet sheet{nonblank_lines_skip_slash_hash(text), Subject::of(text)};
  if (sheet.lines.size() < 2) return std::nullopt;
  const std::size_t variables = count_matching_lines(sheet.lines, variable, sheet.subject);
  sheet.at_rules = count_matching_lines(sheet.lines, at_rule, sheet.subject);
  if (variables == 0 && sheet.at_rules == 0) return std::nullopt;
  return sheet;
}

}  // namespace

void detail::add_stylesheet_pattern_sources(std::vector<std::string>& out) {
  out.insert(out.end(), kScssSources.begin(), kScssSources.end());
  out.insert(out.end(), kSassSources.begin(), kSassSources.end());
}

bool looks_like_scss(std::string_view text, bool) {
  const auto sheet = preprocessor_lines(text, scss(kScssVariable), scss(kScssAtRule));
  if (!sheet) return false;
  // The names bind by position to the members of Stylesheet, so reordering those members changes
  // what each name means here. They refer into sheet and are valid as long as it is.
  const auto& [lines, subject, at_rules] = *sheet;
  const bool braces = has_brace(lines);
  std::size_t semicolons = 0;
  bool selector = false;
  for (std::string_view line : lines) {
    const std::string_view trimmed = trim(line);
    if (trimmed.ends_with(';')) ++semicolons;
    // The search stops testing once a selector is found, as one is enough for the point.
    if (!selector && scss(kScssSelector).is_match(subject.part(trimmed))) selector = true;
  }
  // Braces alone give the 2 points needed, and so do two lines ending in a semicolon. A selector
  // match contains a brace, so the text fails exactly when it has no brace and fewer than two such
  // lines.
  std::size_t score = 0;
  if (braces) score += 2;
  if (braces && at_rules > 0) score += 2;
  score += std::min<std::size_t>(semicolons, 2);
  if (selector) score += 1;
  return score >= 2;
}

bool looks_like_sass(std::string_view text, bool) {
  const auto sheet = preprocessor_lines(text, sass(kSassVariable), sass(kSassAtRule));
  if (!sheet) return false;
  const auto& [lines, subject, at_rules] = *sheet;
  // A single brace in the code lines rules out the indented syntax.
  if (has_brace(lines)) return false;
  // One indented property or one at-rule is enough. Variables alone must appear on two lines
  // without a semicolon, since a single "$name: value" line is thin evidence.
  return count_matching_lines(lines, sass(kSassIndentedProperty), subject) >= 1 || at_rules >= 1 ||
         count_matching_lines(lines, sass(kSassBareVariable), subject) >= 2;
}

}  // namespace tw::langdetect
