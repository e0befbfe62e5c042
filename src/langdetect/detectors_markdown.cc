// The Markdown detector: Markdown signals weighed against code signals outside code blocks.
#include <array>
#include <cctype>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

constexpr std::array<WeightedSource, 10> kMarkdownSignals = {{
    {R"~((?m)^#{1,6}\s+\S)~", 3},
    {R"~(\[.+?\]\(.+?\))~", 2},
    {R"~(!\[.*?\]\(.+?\))~", 2},
    {R"~((?m)^\s*[\-*+]\s+\S)~", 1},
    {R"~((?m)^\s*\d+\.\s+\S)~", 1},
    {R"~((?m)^\s*>\s+)~", 1},
    {R"~(\*\*.+?\*\*)~", 1},
    {R"~((?m)^```)~", 2},
    {R"~((?m)^\|.+\|.+\|)~", 2},
    {R"~((?m)^---\s*$)~", 1},
}};

constexpr int kHeadingSignal = 0;

constexpr std::array<WeightedSource, 17> kCodeSignals = {{
    {R"~((?m)^/\*\*?\s)~", 3},
    {R"~((?m)^\s*(import|export)\s+)~", 3},
    {R"~((?m)^\s*(const|let|var)\s+\w+\s*[=:])~", 2},
    {R"~((?m)^\s*function\s+\w*\s*\()~", 2},
    {R"~((?m)^\s*(interface|type|enum)\s+\w+)~", 3},
    {R"~((?m)^\s*class\s+\w+)~", 3},
    {R"~((?m)=>\s*[\{(\n])~", 2},
    {R"~((?m)^\s*def\s+[\w.]+)~", 3},
    {R"~((?m)^\s*#include\s*[<"])~", 3},
    {R"~((?m);\s*$)~", 1},
    {R"~((?m)^\s*async\s+(function|\w+\s*[=(]))~", 2},
    {R"~((?m)^\s*[a-zA-Z_][\w.\-]*\s*:\s+[^h\s])~", 4},
    {R"~((?m)^#.*coding\s*[:=]\s*[-\w]+)~", 3},
    {R"~((?m)^\s*module\s+[A-Z]\w*)~", 3},
    {R"~((?m)^\s*end\s*$)~", 2},
    {R"~((?m)^#\s*frozen_string_literal:)~", 3},
    {R"~((?m)^\s*[a-zA-Z_]\w*(?:\.\w+){2,})~", 3},
}};

enum Single : std::size_t { kHeading, kModuleImport, kComponent, kKeyLine, kProseMarkup, kSingleCount };

constexpr std::array<std::string_view, kSingleCount> kSingles = {
    R"~((?m)^#{1,6}\s+\S)~",
    R"~((?m)^\s*import\s+[\w\{*].*\s+from\s+['"`])~",
    R"~((?m)(^\s*<(script|style|Layout|Component|Fragment)\b|^\s*import\s+[\w\{].*from\s+['"]|^\s*export\s+(const|default|function|let)\s|<[A-Z]\w+[\s/>]))~",
    R"~((?m)^\s*[a-zA-Z_][\w.\-]*\s*:)~",
    R"~((?m)(^#{1,6}\s+\S|\[.+?\]\(.+?\)|\*\*.+?\*\*|^```|^\s*>\s+\S))~",
};

struct Compiled {
  WeightedList markdown = compile_weighted("markdown", kMarkdownSignals);
  WeightedList code = compile_weighted("markdown", kCodeSignals);
  std::vector<std::unique_ptr<Regex>> single = compile_detector_patterns("markdown", kSingles);
};

const Compiled& compiled() {
  static const Compiled patterns;
  return patterns;
}

enum class FrontMatter { markdown, undecided };

FrontMatter judge_front_matter(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < 2) return FrontMatter::undecided;
  std::size_t closing = 1;
  while (closing < lines.size() && trim(lines[closing]) != "---") ++closing;
  if (closing == lines.size()) return FrontMatter::undecided;
  std::string joined;
  for (std::size_t i = closing + 1; i < lines.size(); ++i) {
    if (i > closing + 1) joined += '\n';
    joined += lines[i];
  }
  const std::string_view rest = trim(joined);
  if (rest.empty()) return FrontMatter::markdown;
  const Subject subject = Subject::of(rest);
  const Compiled& p = compiled();
  if (p.single[kComponent]->is_match(subject)) return FrontMatter::undecided;
  if (!p.single[kKeyLine]->is_match(subject)) return FrontMatter::markdown;
  if (p.single[kProseMarkup]->is_match(subject)) return FrontMatter::markdown;
  return FrontMatter::undecided;
}

// The text without fenced blocks and without indented blocks that follow a blank or dropped line.
std::string prose_copy(std::string_view text) {
  std::string copy;
  bool inside_fence = false;
  bool previous_blank = false;
  bool previous_dropped = false;
  for (std::string_view line : split_lines(text)) {
    const std::string_view trimmed = trim(line);
    if (trimmed.size() >= 3 && trimmed.starts_with("```")) {
      copy.append(line).push_back('\n');
      inside_fence = !inside_fence;
      previous_blank = false;
      previous_dropped = false;
    } else if (inside_fence) {
      previous_blank = false;
    } else if (trimmed.empty()) {
      if (!previous_dropped) copy.push_back('\n');
      previous_blank = true;
    } else {
      const bool indented = line.starts_with("    ") || line.starts_with('\t');
      if (indented && (previous_blank || previous_dropped)) {
        previous_dropped = true;
      } else {
        copy.append(line).push_back('\n');
        previous_dropped = false;
      }
      previous_blank = false;
    }
  }
  return copy;
}

// "import x" or "from x import y" at the start of a line.
bool python_import(std::string_view line) {
  const auto word_after = [](std::string_view rest, std::string_view word) {
    return rest.starts_with(word) && rest.size() > word.size() && (rest[word.size()] == ' ' || rest[word.size()] == '\t');
  };
  if (word_after(line, "import")) return true;
  if (!word_after(line, "from")) return false;
  const std::string_view rest = trim_start(line.substr(4));
  const std::size_t module_end = rest.find_first_of(" \t");
  return module_end != std::string_view::npos && word_after(trim_start(rest.substr(module_end)), "import");
}

// A comment sits right above the statement it explains (a command or keyword in lower case, a
// variable, a table header) or above the next line of its comment block; a heading stands apart or
// opens a sentence.
bool hash_line_glued(std::string_view prose) {
  const std::vector<std::string_view> lines = split_lines(prose);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!trim(lines[i]).starts_with('#')) continue;
    const std::string_view next = trim(lines[i + 1]);
    if (!next.empty() && ((next.front() >= 'a' && next.front() <= 'z') ||
                          std::string_view("#$[(@{").find(next.front()) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}

// "# " opens a heading in Markdown and a comment in shell, Python, Perl, PowerShell, TOML, nginx and
// Dockerfiles. Such lines are comments when most of the other lines of the prose copy read as code:
// they end with a brace, a semicolon or an opening bracket, end an indented line with "," or ")" as
// argument lists do, assign with "=" as configuration does, or import from a module.
bool hash_lines_are_comments(std::string_view prose) {
  std::size_t others = 0;
  std::size_t code = 0;
  for (std::string_view line : split_lines(prose)) {
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.starts_with("```")) continue;
    ++others;
    const char last = trimmed.back();
    const bool ends_like_code = last == '{' || last == '}' || last == ';' || last == '(' || last == '[' ||
                                last == ']' || last == '=';
    std::size_t key = 0;
    while (key < trimmed.size() && (std::isalnum(static_cast<unsigned char>(trimmed[key])) ||
                                    trimmed[key] == '_' || trimmed[key] == '.' || trimmed[key] == '-')) {
      ++key;
    }
    const std::string_view after_key = trim_start(trimmed.substr(key));
    const bool assignment = key > 0 && after_key.starts_with('=') && !after_key.starts_with("==");
    const bool indented_item = line.size() > trimmed.size() && is_white_space(static_cast<unsigned char>(line[0])) &&
                               (last == ',' || last == ')');
    if (ends_like_code || assignment || indented_item || python_import(trimmed)) ++code;
  }
  return others > 0 && 2 * code >= others;
}

}  // namespace

void detail::add_markdown_pattern_sources(std::vector<std::string>& out) {
  for (const WeightedSource& s : kMarkdownSignals) out.emplace_back(s.source);
  for (const WeightedSource& s : kCodeSignals) out.emplace_back(s.source);
  out.insert(out.end(), kSingles.begin(), kSingles.end());
}

bool looks_like_markdown(std::string_view text, bool) {
  if (text.empty() || text.front() == '<' || text.front() == '[' || text.front() == '{') return false;
  if (text.starts_with("---") && judge_front_matter(text) == FrontMatter::markdown) return true;
  const Compiled& p = compiled();
  const Subject subject = Subject::of(text);
  if (p.single[kHeading]->is_match(subject) && p.single[kModuleImport]->is_match(subject)) return true;
  const std::string prose = prose_copy(text);
  const int code = p.code.sum(Subject::of(prose));
  if (code > 5) return false;
  int markdown = 0;
  bool heading = false;
  for (int i : p.markdown.set->matching(subject)) {
    if (i == kHeadingSignal) heading = true;
    else markdown += p.markdown.weights[static_cast<std::size_t>(i)];
  }
  // Where the headings alone would decide, lines glued to the next line read as comments too.
  const bool decisive = markdown < 3;
  if (heading && !hash_lines_are_comments(prose) && !(decisive && hash_line_glued(prose))) {
    markdown += p.markdown.weights[kHeadingSignal];
  }
  return (markdown >= 3 && code <= 2) || (markdown >= 8 && code >= 3);
}

}  // namespace tw::langdetect
