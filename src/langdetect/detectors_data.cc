// Early detectors for data formats: JSON Lines, JSON, Dockerfile, CSV.
#include <algorithm>
#include <array>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// Positions in kSources and in the compiled list; an entry inserted in one place only would shift
// every later pattern.
enum DataPattern : std::size_t {
  kJsonKey,
  kJsonDeclaration,
  kDockerSyntax,
  kDockerFirst,
  kDockerImage,
  kDockerInstruction,
  kCsvKeyValue,
  kCsvCodeLine,
  kCsvStyleRule,
  kDataPatternCount,
};

constexpr std::array<std::string_view, kDataPatternCount> kSources = {
    R"~("[\w$][\w\s$.\-]*"\s*:\s*["\{\[\dtfn\-])~",
    R"~((?m)^\s*(const|let|var|function|class|import|export|module|return)\b)~",
    R"~((?m)^#\s*syntax\s*=\s*docker/)~",
    R"~(^(?i)(FROM|ARG)\s)~",
    R"~((?i)^FROM\s+(--[\w-]+=\S+\s+)?[\w.\-/]+(:\S+)?(\s+AS\s+[\w-]+)?$)~",
    R"~((?i)^(FROM|RUN|CMD|LABEL|MAINTAINER|EXPOSE|ENV|ADD|COPY|ENTRYPOINT|VOLUME|USER|WORKDIR|ARG|ONBUILD|STOPSIGNAL|HEALTHCHECK|SHELL)\s)~",
    R"~(^[a-zA-Z_][\w.\-]*\s*:\s)~",
    R"~(^\s*(#|//|echo|import|from|const|let|var|def|class|function|export|@import|@forward|@use|@mixin|@include|use\s+\w+::)\b)~",
    R"~(^\s*@(import|forward|use|media|mixin|include|keyframes|charset)\b)~",
};

const Regex& pattern(DataPattern which) {
  static const auto compiled = compile_detector_patterns("data formats", kSources);
  return *compiled[which];
}

// Accepts form feed as well, which the JSON standard does not count as white space.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

double ratio(std::size_t part, std::size_t whole) { return static_cast<double>(part) / static_cast<double>(whole); }

}  // namespace

void detail::add_data_pattern_sources(std::vector<std::string>& out) { out.insert(out.end(), kSources.begin(), kSources.end()); }

// Checks the opening, the bracket balance and the last character, and parses no values. Both
// bracket kinds share one depth counter, so this is an outline test and not a validation.
bool scan_json_shape(std::string_view text) {
  text = trim(text);
  if (text.empty()) return false;
  char closer = 0;
  if (text.front() == '[') {
    closer = ']';
    // What follows must be able to begin a JSON value, else a TOML table header such as "[package]"
    // followed by an empty array at the end would pass.
    std::size_t i = 1;
    while (i < text.size() && is_json_space(text[i])) ++i;
    const std::string_view rest = text.substr(i);
    // A lone "[" passes here and fails later, because its depth never returns to zero.
    const bool value_start = rest.empty() || std::string_view("\"{[]-0123456789").find(rest.front()) != std::string_view::npos ||
                             rest.starts_with("true") || rest.starts_with("false") || rest.starts_with("null");
    if (!value_start) return false;
  } else if (text.front() == '{') {
    closer = '}';
    std::size_t i = 1;
    while (i < text.size() && is_json_space(text[i])) ++i;
    // An object must go on with a quoted key or close at once, which turns away code blocks and
    // unquoted keys.
    if (i < text.size() && text[i] != '"' && text[i] != '}') return false;
  } else {
    return false;
  }
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Brackets inside strings must not change the depth. A backslash skips the next byte, so an
      // escaped quote does not end the string.
      if (c == '"') in_string = false;
      else if (c == '\\') ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // Depth may reach zero and rise again, which lets {"a":1}{"b":2} through; a closer without
      // an opener fails at once.
      if (--depth < 0) return false;
    }
  }
  if (depth != 0 || in_string) return false;
  std::size_t end = text.size();
  while (end > 0 && is_json_space(text[end - 1])) --end;
  // The last character must close the kind that the first one opened. {"a":1} followed by a word,
  // or by [2], is balanced but fails here.
  return end > 0 && text[end - 1] == closer;
}

bool looks_like_jsonl(std::string_view text, bool truncated) {
  const std::vector<std::string_view> lines = nonblank_lines(text);
  std::size_t n = lines.size();
  // Lowering the count is enough to leave the cut line out of the loop. A truncated text therefore
  // needs three nonblank lines.
  if (truncated && n > 0) --n;  // the last line may be cut
  if (n < 2) return false;
  const std::size_t checked = std::min<std::size_t>(n, 5);
  // Every checked line must be complete on its own, so indented JSON fails at its first line, a
  // bare "{".
  for (std::size_t i = 0; i < checked; ++i) {
    if (!scan_json_shape(lines[i])) return false;
  }
  return true;
}

bool looks_like_json(std::string_view text, bool truncated) {
  if (text.empty() || (text.front() != '{' && text.front() != '[')) return false;
  // A cut text will rarely balance, so it goes straight to the weaker evidence, as does a full
  // text that fails the scan: a quoted key with a plausible value, and no code declaration in the
  // first ten lines.
  if (!truncated && scan_json_shape(text)) return true;
  const Subject subject = Subject::of(text);
  if (!pattern(kJsonKey).is_match(subject)) return false;
  std::size_t seen = 0;
  for (std::string_view line : split_lines(text)) {
    if (seen++ == 10) break;
    if (pattern(kJsonDeclaration).is_match(subject.part(line))) return false;
  }
  return true;
}

bool looks_like_dockerfile(std::string_view text, bool) {
  if (text.empty()) return false;
  const Subject subject = Subject::of(text);
  // This directive is itself a hash line, so it must be sought in the whole text before the filter
  // removes such lines. It decides alone.
  if (pattern(kDockerSyntax).is_match(subject)) return true;
  const std::vector<std::string_view> lines = nonblank_lines_skip_hash(text);
  if (lines.empty()) return false;
  const std::string_view first = lines.front();
  if (!pattern(kDockerFirst).is_match(subject.part(first))) return false;
  std::string head(first.substr(0, 4));
  for (char& c : head) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The image form tells a build file from prose or SQL: "FROM users WHERE id = 1" fails because
  // only an "AS name" may follow the image. An ARG line is not held to this form.
  if (head == "FROM" && !pattern(kDockerImage).is_match(subject.part(first))) return false;
  // The first line is already one of the two, so one more instruction is needed.
  return count_matching_lines(lines, pattern(kDockerInstruction), subject) >= 2;
}

bool looks_like_csv(std::string_view text, bool) {
  if (text.empty() || text.front() == '<' || text.front() == '[' || text.front() == '{') return false;
  std::vector<std::string_view> lines = nonblank_lines(text);
  // Lines of "##" before the header carry a table's metadata; they are neither its rows nor code comments.
  const auto rows = std::find_if(lines.begin(), lines.end(), [](std::string_view line) { return !line.starts_with("##"); });
  lines.erase(lines.begin(), rows);
  const std::size_t n = lines.size();
  // Counted after the metadata lines are gone; it also keeps the divisions below from a zero
  // total.
  if (n < 4) return false;
  const Subject subject = Subject::of(text);
  if (ratio(count_matching_lines(lines, pattern(kCsvKeyValue), subject), n) > 0.5) return false;
  if (ratio(count_matching_lines(lines, pattern(kCsvCodeLine), subject), n) > 0.3) return false;
  const auto braced = std::count_if(lines.begin(), lines.end(), [](std::string_view line) {
    return line.find_first_of("{}") != std::string_view::npos;
  });
  if (ratio(static_cast<std::size_t>(braced), n) > 0.2) return false;
  if (count_matching_lines(lines, pattern(kCsvStyleRule), subject) > 0) return false;

  const std::size_t s = std::min<std::size_t>(n, 20);
  // Delimiters inside quotes are data, so quoted parts are removed before counting: "a,b",c holds
  // one separator, not two.
  const std::string header = strip_quoted(lines.front());
  for (const char delimiter : {',', '\t', ';', '|'}) {
    const auto k = std::count(header.begin(), header.end(), delimiter);
    if (k == 0) continue;
    // A single delimiter that ends each line holding it ends statements ("name value;"); it separates
    // no fields.
    if (k == 1 && std::all_of(lines.begin(), lines.end(), [&](std::string_view line) {
          return line.find(delimiter) == std::string_view::npos || line.find(delimiter) + 1 == line.size();
        })) {
      continue;
    }
    // Rows framed by pipes on both sides are the form of a Markdown table, so the pipe is not
    // taken as a separator.
    if (delimiter == '|' && std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
          return line.starts_with('|') && line.ends_with('|');
        })) {
      continue;
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < s; ++i) {
      const std::string fields = strip_quoted(lines[i]);
      if (std::count(fields.begin(), fields.end(), delimiter) == k) ++m;
    }
    // The header is among the sampled rows and matches itself. With five rows one may differ (4/5
    // = 0.8), with four none may (3/4 = 0.75). A failed delimiter only passes the turn to the
    // next.
    if (ratio(m, s) >= 0.8) return true;
  }
  return false;
}

}  // namespace tw::langdetect
