/*
 * Turns Go, C, C++ and C# source into one suggested name by running regexes over the raw text and
 * scoring what they capture. Each namer gathers candidates through collect(), which drops scores
 * of zero, and then picks one with best_candidate() or top_scored_name(). C and C++ return early
 * on an include guard, while Go falls back on its leading comment when no candidate is chosen.
 * top_scored_name() breaks ties by position in the list, so the order of the collect() calls is
 * part of the ranking.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/languages/code.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

constexpr std::string_view kGoPackage = R"((?m)^package\s+([a-zA-Z_]\w*))";
constexpr std::string_view kGoStruct = R"((?m)^type\s+([A-Za-z_]\w*)\s+(?:struct|interface)\b)";
// Needs a word character after the name: "type Mode int" matches, "type Modes []int" does not.
// Struct and interface lines match as well, which name_go() allows for.
constexpr std::string_view kGoType = R"((?m)^type\s+([A-Z][A-Za-z0-9_]*)\s+\w)";
constexpr std::string_view kGoVar = R"((?m)^var\s+([A-Z][A-Za-z0-9_]*)\s)";
constexpr std::string_view kGoFunc = R"((?m)^func\s+([A-Za-z_]\w*)\s*\()";
constexpr std::string_view kGoMethod = R"((?m)^func\s+\([^)]+\)\s+([A-Za-z_]\w*)\s*\()";

// At least two characters come before _H, so cutting the suffix leaves a non-empty stem. The
// capture of FOO_H_ ends at FOO_H.
constexpr std::string_view kIncludeGuard = R"((?m)^#ifndef\s+([A-Z][A-Z0-9_]+_H(?:PP|XX)?))";

// Takes untagged bodies only, and the body runs to its first closing brace.
constexpr std::string_view kCTypedefBody = R"((?s)typedef\s+(?:struct|union|enum)?\s*\{[^}]*\}\s*([A-Za-z_]\w+)\s*;)";
constexpr std::string_view kCTypedef = R"((?m)^typedef\s+\w+\s+([A-Za-z_]\w+)\s*;)";
constexpr std::string_view kCEnum = R"((?m)^enum\s+([A-Za-z_]\w*))";
constexpr std::string_view kCStruct = R"((?m)^struct\s+([A-Za-z_]\w*))";
constexpr std::string_view kCUnion = R"((?m)^union\s+([A-Za-z_]\w*))";
constexpr std::string_view kCDefine = R"((?m)^#define\s+([A-Z][A-Z0-9_]{2,})(?:\s|$|\())";
// The fixed list of return types, plus words ending in _t, keeps statements such as "return f("
// from passing as functions.
constexpr std::string_view kCFunction =
    R"((?m)^(?:static\s+)?(?:inline\s+)?(?:extern\s+)?(?:const\s+)?(?:unsigned\s+|signed\s+|long\s+|short\s+)?(?:void|char|int|float|double|size_t|ssize_t|bool|_Bool|\w+_t)\s+\*?\s*([a-zA-Z_]\w*)\s*\()";

constexpr std::string_view kCppNamespace = R"((?m)^namespace\s+([a-zA-Z_]\w*))";
constexpr std::string_view kCppClass = R"((?m)^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kCppEnum = R"((?m)^enum\s+(?:class\s+)?([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kCppUsing = R"((?m)^using\s+([A-Z][a-zA-Z0-9_]*)\s*=)";
// The name must follow whitespace or the line start, so "void Parser::run(" does not match: the
// name is preceded by a colon there.
constexpr std::string_view kCppFunction =
    R"((?m)^(?:(?:static|inline|virtual|explicit|constexpr|const|unsigned|signed|long|short|void|bool|char|int|float|double|auto|typename|std::\w+)\s+)*(?:[\w:*&]+\s+)*([a-zA-Z_]\w*)\s*\()";

constexpr std::string_view kCsType =
    R"((?m)^[ \t]*(?:(?:public|private|protected|internal|static|abstract|sealed|partial|readonly)\s+)*(?:class|interface|struct|enum|record)\s+([A-Z][a-zA-Z0-9_]*))";
// An access modifier is required and private is not among them, so private methods yield no
// candidate.
constexpr std::string_view kCsMethod =
    R"((?m)^[ \t]*(?:public|protected|internal)\s+(?:static\s+)?(?:async\s+)?(?:override\s+)?[\w<>\[\]?]+\s+([A-Z][a-zA-Z0-9_]*)\s*[(<])";
constexpr std::string_view kCsNamespace = R"((?m)^namespace\s+([\w.]+))";

// A regex added above belongs here too, with the size raised to match; a size larger than the list
// would leave empty patterns at the end.
constexpr std::array<std::string_view, 22> kPatterns = {
    kGoPackage,  kGoStruct,   kGoType,        kGoVar,     kGoFunc,      kGoMethod,   kIncludeGuard,
    kCTypedefBody, kCTypedef, kCEnum,         kCStruct,   kCUnion,      kCDefine,    kCFunction,
    kCppNamespace, kCppClass, kCppEnum,       kCppUsing,  kCppFunction, kCsType,     kCsMethod,
    kCsNamespace,
};

constexpr std::array<std::string_view, 12> kCSkipped = {"main", "init", "test", "setup", "TRUE", "FALSE",
                                                        "NULL", "EOF",  "MAX",  "MIN",   "SIZE", "LEN"};
constexpr std::array<std::string_view, 4> kCppSkipped = {"main", "init", "test", "setup"};
constexpr std::array<std::string_view, 11> kCsSkipped = {"Main",  "Program",     "Startup", "App",
                                                         "Test",  "Tests",       "ToString", "GetHashCode",
                                                         "Equals", "Dispose",    "Configure"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_exported(std::string_view name) { return !name.empty() && name.front() >= 'A' && name.front() <= 'Z'; }

// A name that scores 0 is dropped here, out of the matcher's sight, so it still uses up one of the
// limit's matches. Scores are narrowed to eight bits and must stay at or below 255.
template <typename Score>
void collect(std::vector<NameCandidate>& list, std::string_view pattern, std::string_view content, std::size_t limit,
             Score score) {
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> name) {
    if (!name) return;
    if (const int s = score(*name); s > 0) list.push_back({std::string(*name), static_cast<std::uint8_t>(s)});
  });
}

// The returned lambda holds the array by reference, so the array must outlive it; the constant
// tables above do.
template <std::size_t N>
auto unless_in(const std::array<std::string_view, N>& skipped, int score) {
  return [&skipped, score](std::string_view name) { return is_one_of(skipped, name) ? 0 : score; };
}

auto always(int score) {
  return [score](std::string_view) { return score; };
}

// Lowers the guard without its suffix and turns underscores into dashes: TEXT_WIDTH_HPP becomes
// "text-width".
std::optional<std::string> include_guard_name(std::string_view content) {
  const auto guard = first_capture(kIncludeGuard, content);
  if (!guard) return std::nullopt;
  std::string_view stem = *guard;
  if (stem.ends_with("_HPP") || stem.ends_with("_HXX")) stem.remove_suffix(4);
  else stem.remove_suffix(2);
  std::string name = tw::text::to_lower(stem);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Gathers the comment lines above the package clause within the first 20 lines and returns the
// first of them if it has 5 to 80 bytes. Blank lines do not end the block, but any other line of
// code empties it, so a comment further up is not mistaken for the package's.
std::optional<std::string> go_package_comment(std::string_view content) {
  std::vector<std::string_view> block;
  std::size_t start = 0;
  // The equality lets an empty last line through; after the last line, start is size() + 1 and the
  // loop ends.
  for (int line_no = 0; line_no < 20 && start <= content.size(); ++line_no) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = tw::text::trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.starts_with("//")) {
      // A line of slashes alone gives npos, which the clamp turns into an empty text instead of an
      // out-of-range substr().
      const std::size_t slashes = std::min(line.find_first_not_of('/'), line.size());
      const std::string_view text = tw::text::trim(line.substr(slashes));
      if (!text.empty()) block.push_back(text);
      continue;
    }
    if (line.size() >= 8 && line.starts_with("package ")) break;
    block.clear();
  }
  if (block.empty()) return std::nullopt;
  std::string_view text = block.front();
  // "Package cache stores blobs" gives "cache stores blobs"; the length limits apply to what is
  // left.
  if (text.starts_with("Package ")) text = tw::text::trim(text.substr(8));
  if (text.size() >= 5 && text.size() <= 80) return std::string(text);
  return std::nullopt;
}

}  // namespace

// Sorts the caller's list in place, highest score first. The sort is stable, so of two equal
// scores the one collected earlier wins. Skipped names are compared exactly, case included.
std::optional<std::string> top_scored_name(std::vector<NameCandidate>& candidates,
                                           std::span<const std::string_view> skipped) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const NameCandidate& a, const NameCandidate& b) { return a.score > b.score; });
  for (const NameCandidate& c : candidates) {
    if (std::find(skipped.begin(), skipped.end(), c.name) == skipped.end()) return c.name;
  }
  return std::nullopt;
}

std::optional<std::string> name_go(std::string_view content) {
  std::vector<NameCandidate> list;
  collect(list, kGoPackage, content, 1, always(5));
  collect(list, kGoStruct, content, 3, [](std::string_view name) { return is_exported(name) ? 9 : 5; });
  // A struct already collected with 9 or 5 matches this pattern again, so a name in the list
  // scores 0. "type Mode int" is new and gets 7.
  collect(list, kGoType, content, 2, [&](std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const NameCandidate& c) { return c.name == name; }) ? 0 : 7;
  });
  collect(list, kGoVar, content, 2, [](std::string_view name) { return is_generic_name(name) ? 0 : 5; });
  collect(list, kGoFunc, content, 3,
          [](std::string_view name) { return is_generic_name(name) ? 0 : is_exported(name) ? 7 : 6; });
  collect(list, kGoMethod, content, 3, [](std::string_view name) { return is_exported(name) ? 6 : 4; });
  if (auto name = best_candidate(list)) return name;
  return go_package_comment(content);
}

std::optional<std::string> name_c(std::string_view content) {
  // A guard outranks every score: a header guarded by LIST_H is named "list" whatever types it
  // declares.
  if (auto guard = include_guard_name(content)) return guard;
  std::vector<NameCandidate> list;
  collect(list, kCTypedefBody, content, 3, always(8));
  collect(list, kCTypedef, content, 2, always(8));
  collect(list, kCEnum, content, 2, always(8));
  collect(list, kCStruct, content, 2, always(9));
  collect(list, kCUnion, content, 2, always(8));
  // Names ending in _H are left out as guard-like.
  collect(list, kCDefine, content, 3,
          [](std::string_view name) { return is_one_of(kCSkipped, name) || name.ends_with("_H") ? 0 : 6; });
  collect(list, kCFunction, content, 3, unless_in(kCSkipped, 7));
  // The skip list is empty because unwanted names were already scored 0 while collecting.
  return top_scored_name(list, {});
}

std::optional<std::string> name_cpp(std::string_view content) {
  if (auto guard = include_guard_name(content)) return guard;
  std::vector<NameCandidate> list;
  collect(list, kCppNamespace, content, 2, always(5));
  collect(list, kCppClass, content, 3, always(9));
  collect(list, kCppEnum, content, 2, always(8));
  collect(list, kCppUsing, content, 2, always(7));
  collect(list, kCppFunction, content, 3, unless_in(kCppSkipped, 7));
  return top_scored_name(list, {});
}

std::optional<std::string> name_csharp(std::string_view content) {
  std::vector<NameCandidate> list;
  collect(list, kCsType, content, 4, unless_in(kCsSkipped, 9));
  collect(list, kCsMethod, content, 4, unless_in(kCsSkipped, 7));
  // Only the last segment counts: "Shop.Billing.Invoices" offers "Invoices" with 5, below types
  // and methods, while "Shop.App" offers nothing as "App" is skipped.
  if (const auto ns = first_capture(kCsNamespace, content)) {
    const std::size_t dot = ns->rfind('.');
    const std::string_view last = dot == std::string_view::npos ? *ns : ns->substr(dot + 1);
    if (!last.empty() && !is_one_of(kCsSkipped, last)) list.push_back({std::string(last), 5});
  }
  return top_scored_name(list, {});
}

std::span<const std::string_view> systems_patterns() { return kPatterns; }

}  // namespace tw::langnaming
