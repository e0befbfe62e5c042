// Configuration detectors: TOML and YAML. Mostly exclusions: any trace of code, markup, stylesheets,
// shell or prose that the format does not explain rejects the text before the evidence is weighed.
#include <algorithm>
#include <array>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// Each enumerator is the index of its pattern in kTomlSources and in the compiled list, so both
// must change together and in the same order.
enum TomlPattern : std::size_t {
  kTomlStyleVariable,
  kTomlArrow,
  kTomlTableHeader,
  kTomlKeyValue,
  kTomlColonKey,
  kTomlDate,
  kTomlCodeStatement,
  kTomlComponent,
  kTomlBlockEnd,
  kTomlScriptStatement,
  kTomlCount,
};

constexpr std::array<std::string_view, kTomlCount> kTomlSources = {
    R"~(^\s*\$[\w\-]+\s*:)~",
    R"~(=>\s*[\{(\n]|=>\s*$)~",
    R"~(^\s*\[\[?[\w.\-]+\]\]?\s*$)~",
    R"~(^\s*[\w.\-]+\s*=\s*(.+)$)~",
    R"~(^\s*[\w.\-]+\s*:\s)~",
    R"~(^\d{4}-\d{2}-\d{2})~",
    "(?x)\n"
    "            ^\\s*(\n"
    "                import\\s | from\\s+[\\w.]+\\s+import | export\\s |\n"
    "                const\\s | let\\s | var\\s |\n"
    "                func\\s | fn\\s | def\\s | class\\s |\n"
    "                package\\s | pub\\s+(fn|struct|enum|mod|trait|impl|use)\\s |\n"
    "                use\\s+\\w+(::\\w+)+ |\n"
    "                return\\s | if\\s+\\w | for\\s | while\\s |\n"
    "                async\\s | await\\s\n"
    "            )\n"
    "        ",
    "(?x)\n"
    "            ^\\s*\"use\\s+(client|server)\" |\n"
    "            <[A-Z]\\w+ |\n"
    "            />\\s*$ |\n"
    "            </[A-Z]\\w+ |\n"
    "            className= |\n"
    "            \\w+=\\{\n"
    "        ",
    "(?x)\n"
    "            ^\\s*end\\s*$ |\n"
    "            \\bdo\\s*\\| |\n"
    "            \\#\\{[^}]+\\}\n"
    "        ",
    "(?x)\n"
    "            ^\\s*(\n"
    "                assert\\s | @\\w+[\\.(] | raise\\s | except\\s |\n"
    "                if\\s+__name__\\s*== | print\\s*\\( | pytest\\. |\n"
    "                def\\s+\\w+ | class\\s+\\w+ | return\\s\n"
    "            )\n"
    "        ",
};

// Indexes kYamlSources in the same way. The five code patterns want white space after the keyword,
// so a key such as "if:" or "import:" is not taken for code.
enum YamlPattern : std::size_t {
  kYamlStyleVariable,
  kYamlContraction,
  kYamlCode1,
  kYamlCode2,
  kYamlCode3,
  kYamlCode4,
  kYamlCode5,
  kYamlKeyLine,
  kYamlListItem,
  kYamlParenthetical,
  kYamlLabelSentence,
  kYamlTrailingComma,
  kYamlShellLine,
  kYamlStyleSelector,
  kYamlStyleDeclaration,
  kYamlBlockScalar,
  kYamlAnchor,
  kYamlTag,
  kYamlCount,
};

constexpr std::array<std::string_view, kYamlCount> kYamlSources = {
    R"~(^\s*\$[\w\-]+\s*:)~",
    R"~(\b\w+'(m|s|re|ll|t|ve|d)\b)~",
    R"~(^\s*(def|class|if|for|while|return|import|from|try|except|with|async|yield)\s)~",
    R"~(^\s*(function|const|let|var|if|for|while|return|import|export|switch|case)\s)~",
    R"~(^\s*(#include|int\s+main|typedef|struct)\s)~",
    R"~(^\s*(public|private|protected)\s+(class|static|void|int|String))~",
    R"~(^\s*(func|package|type|defer|go)\s)~",
    R"~(^\s*[a-zA-Z_][\w./\-]*\s*:(\s|$))~",
    R"~(^\s*\-\s+\S)~",
    R"~(\([^)]{4,}\))~",
    R"~(^[A-Z][a-z]+(\s+\w+)+\s*:\s*$)~",
    R"~(,\s*(//.*)?$)~",
    R"~((?m)^\s*(echo\s|fi$|done$|esac$|export\s+\w+=))~",
    // The last branch: a selector with pseudo-classes or one closing a selector list; a colon in it is
    // never followed by a space, as a YAML key's is.
    R"~(^\s*[.#][\w\-]+\s*\{|^\s*(body|html|div|main)\s*\{|^\s*\*\s*\{|^\s*[.#:\[*@\w](?:[^:;{}]|:[:\w\-])*\{\s*$)~",
    R"~(^\s*[\w\-]+\s*:\s*[^;]+;\s*$)~",
    R"~(:\s*[|>][-+]?\s*$)~",
    R"~([&*]\w+)~",
    R"~(!!\w+)~",
};

// All patterns compile together on the first call and stay for the life of the process, so the
// returned reference remains valid.
const Regex& toml(TomlPattern which) {
  static const auto compiled = compile_detector_patterns("toml", kTomlSources);
  return *compiled[which];
}

const Regex& yaml(YamlPattern which) {
  static const auto compiled = compile_detector_patterns("yaml", kYamlSources);
  return *compiled[which];
}

// `whole` must not be zero; both detectors return on an empty line list before they divide.
double ratio(std::size_t part, std::size_t whole) { return static_cast<double>(part) / static_cast<double>(whole); }

template <typename Pred>
std::size_t count_lines(std::span<const std::string_view> lines, Pred pred) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), pred));
}

}  // namespace

void detail::add_config_pattern_sources(std::vector<std::string>& out) {
  out.insert(out.end(), kTomlSources.begin(), kTomlSources.end());
  out.insert(out.end(), kYamlSources.begin(), kYamlSources.end());
}

// Runs the exclusions first, then adds up points for table headers and typed values. The shares
// are taken over the lines left by the hash filter, so comment lines do not dilute them.
bool looks_like_toml(std::string_view text, bool) {
  if (text.empty() || text.front() == '<' || text.front() == '{') return false;
  if (text.size() >= 2 && text[0] == '[' && text[1] == '"') return false;  // an array of strings
  const std::vector<std::string_view> all_lines = split_lines(text);
  const std::vector<std::string_view> lines = list_lines_skip_hash(all_lines);
  const std::size_t n = lines.size();
  if (n < 2) return false;
  const Subject subject = Subject::of(text);
  auto matching = [&](TomlPattern which) { return count_matching_lines(lines, toml(which), subject); };

  if (matching(kTomlStyleVariable) > 0) return false;
  // The limit is exclusive: one code-like line in ten still passes, one in nine rejects the text.
  if (ratio(matching(kTomlCodeStatement), n) > 0.1) return false;
  if (matching(kTomlComponent) > 0) return false;
  if (matching(kTomlArrow) > 0) return false;
  if (ratio(count_lines(lines, [](std::string_view l) { return l.ends_with(';'); }), n) > 0.2) return false;
  // A URL in a value does not count here, because its slashes follow a colon and not a space.
  const std::size_t comments = count_lines(lines, [](std::string_view l) {
    return l.starts_with("//") || l.find(" //") != std::string_view::npos;
  });
  if (ratio(comments, n) > 0.15) return false;
  // One hit is tolerated for this pattern and the next, as a multi-line string may hold such a
  // line; two hits reject.
  if (matching(kTomlBlockEnd) > 1) return false;
  if (matching(kTomlScriptStatement) > 1) return false;
  const std::size_t calls =
      count_lines(lines, [](std::string_view l) { return l.ends_with(')') || l.ends_with("},"); });
  if (ratio(calls, n) > 0.15) return false;

  const std::size_t headers = matching(kTomlTableHeader);
  // Headers give two points once, however many there are. "[package]" with two plain string
  // assignments scores 2 + 1 = 3 and passes, while the two assignments without a header score 1
  // and fail.
  int score = headers > 0 ? 2 : 0;
  std::size_t key_values = 0;
  for (std::string_view line : lines) {
    // The captured group is everything after the first "=" that follows the key, so the checks
    // below look at the value alone.
    const auto value = toml(kTomlKeyValue).first_group(subject.part(line));
    if (!value) continue;
    ++key_values;
    const std::string_view v = trim(*value);
    // Each check adds on its own: a multi-line string, an array or inline table, or a boolean
    // gives one point, and a leading date gives two. Plain numbers and ordinary strings add
    // nothing beyond the count of key-value lines.
    if (v.starts_with(R"(""")") || v.starts_with("'''")) score += 1;
    if (v.starts_with('[') || v.starts_with('{')) score += 1;
    if (v == "true" || v == "false") score += 1;
    if (toml(kTomlDate).is_match(subject.part(v))) score += 2;
  }
  if (key_values >= 2) score += 1;

  // Colon keys point to YAML or a similar format. A tie is allowed: two of each pass, three colon
  // lines against two assignments do not.
  if (matching(kTomlColonKey) > key_values) return false;
  // Short texts skip this test. From five lines on, a quarter must be assignments, so one in five
  // (0.2) is rejected.
  if (n >= 5 && ratio(key_values, n) < 0.25) return false;
  // Without a header the values must carry the decision: "a = true", "b = [1]" and "c =
  // 2024-01-02" give 1 + 1 + 2, plus 1 for having two or more assignments, so 5.
  return headers > 0 ? score >= 3 : score >= 4;
}

// Sorts the lines into code, structure and the rest, rejects what looks like another format, and
// accepts by the share of key and list lines.
bool looks_like_yaml(std::string_view text, bool) {
  if (text.empty()) return false;
  const std::vector<std::string_view> all_lines = split_lines(text);
  // Read from the unfiltered lines, so the marker counts only when it is the very first line, with
  // no comment above it.
  const bool document_start = !all_lines.empty() && trim(all_lines.front()) == "---";
  const std::vector<std::string_view> lines = list_lines_skip_hash(all_lines);
  const Subject subject = Subject::of(text);
  auto matches = [&](YamlPattern which, std::string_view line) { return yaml(which).is_match(subject.part(line)); };
  auto matching = [&](YamlPattern which) { return count_matching_lines(lines, yaml(which), subject); };

  if (matching(kYamlStyleVariable) > 0) return false;
  if (lines.empty()) return false;
  // Counts contractions in all lines, including key and list lines, which the prose tally below
  // leaves out.
  if (matching(kYamlContraction) > 2) return false;

  std::size_t code = 0;
  std::size_t structure = 0;
  int prose = 0;
  for (std::string_view line : lines) {
    // Code is tested first, so a line that fits both a code pattern and a key pattern counts as
    // code only.
    const bool is_code = matches(kYamlCode1, line) || matches(kYamlCode2, line) || matches(kYamlCode3, line) ||
                         matches(kYamlCode4, line) || matches(kYamlCode5, line);
    if (is_code) {
      ++code;
    } else if (matches(kYamlKeyLine, line) || matches(kYamlListItem, line)) {
      ++structure;
    } else {
      // Only lines that are neither code nor structure add to the prose tally. "Can't it wait
      // (until Monday)?" adds 1 for the question mark, 1 for the parentheses and 2 for the
      // contraction, which is enough to reject the text.
      if (line.find('?') != std::string_view::npos) prose += 1;
      if (matches(kYamlParenthetical, line)) prose += 1;
      if (matches(kYamlContraction, line)) prose += 2;
      if (matches(kYamlLabelSentence, line)) prose += 2;
    }
  }
  if (code > structure) return false;
  if (prose > 2) return false;
  const std::size_t n = lines.size();
  if (ratio(matching(kYamlTrailingComma), n) > 0.3) return false;
  const std::size_t shell = matching(kYamlShellLine);
  // Shell lines inside a block scalar are normal in YAML, so they reject only when there are at
  // least two and they outnumber the structure lines.
  if (shell > structure && shell >= 2) return false;
  // Both signs are required, since a value that ends in a semicolon is possible in YAML by itself.
  if (matching(kYamlStyleSelector) > 0 && matching(kYamlStyleDeclaration) > 0) return false;

  const bool strong = document_start || std::any_of(lines.begin(), lines.end(), [&](std::string_view line) {
                        return matches(kYamlBlockScalar, line) || matches(kYamlAnchor, line) ||
                               matches(kYamlTag, line);
                      });
  const double share = ratio(structure, n);
  // Block scalar text counts in `n` but often not as structure, hence the lower bar with a strong
  // sign. "run: |" over two plain command lines has a share of 1/3 and passes; without a strong
  // sign even exactly one half fails.
  return (strong && share > 0.3) || share > 0.5;
}

}  // namespace tw::langdetect
