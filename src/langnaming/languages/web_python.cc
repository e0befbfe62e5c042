/*
 * Suggests a name for JavaScript, TypeScript and Python source from regex matches, without parsing
 * it. The two script namers go from specific signs to general ones and return at the first hit,
 * ending in first_pattern_name() with a fallback table, so the order of their checks is the
 * ranking. Python instead scores exported names, classes and functions together, and turns to
 * imports and then the docstring only when nothing was chosen.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/languages/code.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// The capital keeps plain HTML tags out, and the second character keeps out one-letter generics
// such as <T>.
constexpr std::string_view kJsxTag = R"(<[A-Z][a-zA-Z0-9]+[\s/>])";

constexpr std::string_view kJsConfigCall =
    R"((?m)^(?:export\s+default\s+)?(?:define(?:Config|Plugin|Preset)|createConfig|makeConfig)\s*\()";
// Two of these words anywhere in the text are enough, even the same one twice, since the gap may
// span lines.
constexpr std::string_view kJsConfigWords =
    R"((?s)\b(?:rules|extends|plugins|overrides)\b.*\b(?:rules|extends|plugins|overrides)\b)";
constexpr std::string_view kJsConfigName = R"re((?m)name\s*:\s*["']([^"']+)["'])re";
constexpr std::string_view kComponentFunction = R"((?m)^export\s+(?:default\s+)?function\s+([A-Z][a-zA-Z0-9]+))";
constexpr std::string_view kJsComponentConst =
    R"((?m)^(?:export\s+(?:default\s+)?)?const\s+([A-Z][a-zA-Z0-9]+)\s*=\s*(?:\([^)]*\)|[a-zA-Z_]\w*)\s*=>)";
// Adds the optional type annotation to the JavaScript form, so "const Card: FC<Props> = ({ title
// }) =>" yields "Card".
constexpr std::string_view kTsComponentConst =
    R"((?m)^(?:export\s+(?:default\s+)?)?const\s+([A-Z][a-zA-Z0-9]+)\s*(?::\s*React\.FC|:\s*FC)?(?:<[^>]*>)?\s*=\s*(?:\([^)]*\)|[a-zA-Z_]\w*)\s*=>)";
constexpr std::string_view kModuleExports = R"((?m)^module\.exports\s*=)";
constexpr std::string_view kModuleExportsNamed = R"((?m)module\.exports\s*=\s*(?:class|function)\s+([A-Za-z_]\w+))";
constexpr std::string_view kPropertyExport = R"((?m)^exports\.([a-zA-Z_]\w+)\s*=)";

// Listed by priority: exported declarations come before local ones, and a plain top-level const is
// the last resort.
constexpr std::array<std::string_view, 9> kJsFallback = {
    R"((?m)^export\s+(?:default\s+)?(?:abstract\s+)?class\s+([A-Z]\w+))",
    R"((?m)^export\s+(?:default\s+)?(?:async\s+)?function\s+([a-zA-Z_]\w+))",
    R"((?m)^export\s*\{[^}]*\bas\s+([A-Z]\w+))",
    R"((?m)^export\s+(?:default\s+)?(?:const|let|var)\s+([a-zA-Z_$]\w+))",
    R"((?m)^export\s+default\s+([A-Z]\w+)\s*;?\s*$)",
    R"((?m)^export\s+default\s+(\w+)\s*\()",
    R"((?m)^class\s+([A-Z]\w+))",
    R"((?m)^(?:async\s+)?function\s+([a-zA-Z_]\w+))",
    R"((?m)^const\s+([a-zA-Z_$]\w+)\s*=)",
};
constexpr std::array<std::string_view, 14> kTsFallback = {
    R"((?m)^export\s+(?:default\s+)?(?:abstract\s+)?class\s+([A-Z]\w+))",
    R"((?m)^export\s+(?:default\s+)?(?:async\s+)?function\s+([a-zA-Z_]\w+))",
    R"((?m)^export\s+(?:interface|type)\s+([A-Z]\w+))",
    R"((?m)^export\s+(?:default\s+)?enum\s+([A-Z]\w+))",
    R"((?m)^export\s*\{[^}]*\bas\s+([A-Z]\w+))",
    R"((?m)^export\s+(?:default\s+)?(?:const|let|var)\s+([a-zA-Z_$]\w+))",
    R"((?m)^export\s+default\s+([A-Z]\w+)\s*;?\s*$)",
    R"((?m)^(?:declare\s+)?(?:abstract\s+)?class\s+([A-Z]\w+))",
    R"((?m)^(?:declare\s+)?interface\s+([A-Z]\w+))",
    R"((?m)^(?:declare\s+)?type\s+([A-Z]\w+))",
    R"((?m)^(?:declare\s+)?enum\s+([A-Z]\w+))",
    R"((?m)^(?:declare\s+)?(?:export\s+)?namespace\s+([A-Z]\w+))",
    R"((?m)^(?:async\s+)?function\s+([a-zA-Z_]\w+))",
    R"((?m)^const\s+([a-zA-Z_$]\w+)\s*(?::\s*\w|=))",
};

// The bracketed part may span lines, so a list with one entry per line is captured whole.
constexpr std::string_view kPyAll = R"((?m)^__all__\s*=\s*\[([^\]]+)\])";
constexpr std::string_view kPyAllEntry = R"re(["']([A-Za-z_]\w*)["'])re";
constexpr std::string_view kPyClass = R"((?m)^(?:@\w+\s*\n)*class\s+([A-Za-z_]\w*)\s*[\(:])";
// Matches at column zero only, which leaves methods out, and the name must start with a letter,
// which leaves out _helper and __main__.
constexpr std::string_view kPyDef = R"((?m)^(?:async\s+)?def\s+([a-zA-Z][a-zA-Z0-9_]*)\s*\()";
constexpr std::string_view kPyFromImport = R"((?m)^from\s+([\w.]+)\s+import)";
// Anchored to the start of the text, past comment lines. Each quote style has its own group, so
// one of the two is unset on a match. The body needs 5 to 80 characters before the closing quotes
// or an ellipsis.
constexpr std::string_view kPyDocstring =
    R"re((?s)\A(?:\s*#[^\n]*\n)*\s*(?:"""([^"]{5,80})(?:"""|\.\.\.)|'''([^']{5,80})(?:'''|\.\.\.)))re";

constexpr std::array<std::string_view, 10> kJsMarkers = {"React",      "jsx",      "useState", "useEffect",
                                                         "className=", "onClick=", "useRef",   "useCallback",
                                                         "useMemo",    "useContext"};
constexpr std::array<std::string_view, 9> kTsMarkers = {"React",      "JSX",    "useState",    ": React.FC", ": FC<",
                                                        "className=", "useRef", "useCallback", "useMemo"};

// Joins the single patterns and both fallback tables for web_python_patterns(); a regex added
// above must be listed here as well.
std::vector<std::string_view> own_patterns() {
  std::vector<std::string_view> all = {kJsxTag,          kJsConfigCall,      kJsConfigWords,   kJsConfigName,
                                       kComponentFunction, kJsComponentConst, kTsComponentConst, kModuleExports,
                                       kModuleExportsNamed, kPropertyExport,  kPyAll,           kPyAllEntry,
                                       kPyClass,         kPyDef,             kPyFromImport,    kPyDocstring};
  all.insert(all.end(), kJsFallback.begin(), kJsFallback.end());
  all.insert(all.end(), kTsFallback.begin(), kTsFallback.end());
  return all;
}

// Markers are plain substrings, so they also count inside comments and longer words. The regex for
// a tag runs only if none is found.
template <std::size_t N>
bool has_marker(std::string_view content, const std::array<std::string_view, N>& markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [&](std::string_view m) { return content.find(m) != std::string_view::npos; }) ||
         has_jsx_tag(content);
}

std::optional<std::string> captured(std::string_view pattern, std::string_view content) {
  if (const auto name = first_capture(pattern, content)) return std::string(*name);
  return std::nullopt;
}

// "app.core.reader" gives "reader", a path without a dot comes back whole, and the relative "."
// gives an empty view.
std::string_view after_last_dot(std::string_view path) {
  const std::size_t at = path.rfind('.');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace

// Pattern order outranks position in the text: a match of the first pattern near the end beats a
// match of the second at the top. Up to three matches are looked at per pattern, so a generic name
// can give way to the next one.
std::optional<std::string> first_pattern_name(std::string_view content, std::span<const std::string_view> patterns) {
  for (std::string_view pattern : patterns) {
    std::optional<std::string> found;
    for_each_match(pattern, content, 3, [&](std::string_view, std::optional<std::string_view> group) {
      // The callback cannot stop the walk, so the test of found keeps a later match from replacing
      // the first.
      if (!found && group && !group->empty() && !is_generic_name(*group)) found = std::string(*group);
    });
    if (found) return found;
  }
  return std::nullopt;
}

bool has_jsx_tag(std::string_view content) { return pattern_found(kJsxTag, content); }

std::optional<std::string> name_javascript(std::string_view content) {
  // Looking like a configuration is not enough: without a name property the search goes on with
  // the steps below.
  if (pattern_found(kJsConfigCall, content) || pattern_found(kJsConfigWords, content)) {
    if (auto name = captured(kJsConfigName, content)) return name;
  }
  if (has_marker(content, kJsMarkers)) {
    if (auto name = captured(kComponentFunction, content)) return name;
    if (auto name = captured(kJsComponentConst, content)) return name;
  }
  // An anonymous object or arrow function has no name to capture and falls through to the property
  // exports.
  if (pattern_found(kModuleExports, content)) {
    if (auto name = captured(kModuleExportsNamed, content)) return name;
  }
  // Exports are joined in text order: exports.readRows and exports.writeRows give
  // "readRows-writeRows" if neither is generic. Generic ones are left out but still use up one of
  // the four matches.
  std::string joined;
  for_each_match(kPropertyExport, content, 4, [&](std::string_view, std::optional<std::string_view> name) {
    if (!name || is_generic_name(*name)) return;
    if (!joined.empty()) joined += '-';
    joined += *name;
  });
  if (!joined.empty()) return joined;
  return first_pattern_name(content, kJsFallback);
}

std::optional<std::string> name_typescript(std::string_view content) {
  if (has_marker(content, kTsMarkers)) {
    if (auto name = captured(kComponentFunction, content)) return name;
    if (auto name = captured(kTsComponentConst, content)) return name;
  }
  return first_pattern_name(content, kTsFallback);
}

// A class (9) outranks an __all__ entry (8), which outranks a function (7), whatever their order
// in the text.
std::optional<std::string> name_python(std::string_view content) {
  std::vector<NameCandidate> list;
  if (const auto entries = first_capture(kPyAll, content)) {
    // The search runs inside the captured list, so quoted words elsewhere are not taken for
    // exports.
    for_each_match(kPyAllEntry, *entries, 3, [&](std::string_view, std::optional<std::string_view> name) {
      if (name && !is_generic_name(*name)) list.push_back({std::string(*name), 8});
    });
  }
  for_each_match(kPyClass, content, 3, [&](std::string_view, std::optional<std::string_view> name) {
    if (name) list.push_back({std::string(*name), 9});
  });
  for_each_match(kPyDef, content, 3, [&](std::string_view, std::optional<std::string_view> name) {
    if (name) list.push_back({std::string(*name), 7});
  });
  if (auto name = best_candidate(list)) return name;
  // Reached only when no definition was chosen, since an import tells what the module uses and not
  // what it is.
  for_each_match(kPyFromImport, content, 2, [&](std::string_view, std::optional<std::string_view> path) {
    if (!path) return;
    const std::string_view module = after_last_dot(*path);
    // The length test drops short modules such as "os" and the empty result of a bare relative
    // import.
    if (module.size() >= 3 && !is_generic_name(module)) list.push_back({std::string(module), 4});
  });
  if (auto name = best_candidate(list)) return name;
  std::optional<std::string> docstring;
  for_each_match_groups(kPyDocstring, content, 1,
                        [&](std::string_view, std::optional<std::string_view> one, std::optional<std::string_view> two) {
                          const auto body = one ? one : two;
                          if (!body) return;
                          std::string_view text = tw::text::trim(*body);
                          text = tw::text::trim(text.substr(0, text.find('\n')));
                          // Checked again because the pattern measured the whole body, while this
                          // is its trimmed first line and may be shorter than 5 bytes.
                          if (text.size() >= 5 && text.size() <= 80) docstring = std::string(text);
                        });
  return docstring;
}

std::span<const std::string_view> web_python_patterns() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid.
  static const std::vector<std::string_view> all = own_patterns();
  return all;
}

}  // namespace tw::langnaming
