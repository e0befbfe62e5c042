/*
 * Picks a short name for Rust, Java, Kotlin, Gradle Kotlin and Scala text from the declarations
 * that regular expressions find in it. The Rust namer hands an ordered pattern list to a shared
 * helper and falls back to the leading doc comment. The other namers run their patterns through
 * collect, which adds scored candidates to a local list, and let a shared helper choose from that
 * list. Kotlin text with a Gradle marker is tried as a build script first and as ordinary Kotlin
 * after that. The only state that outlives a call is the joined pattern table, built once.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/languages/code.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Each pattern has one capture group, the name. The bare fn pattern accepts no indentation, so
// indented private methods do not match, while pub fn matches at any depth. The const pattern
// needs at least three characters.
constexpr std::array<std::string_view, 10> kRustList = {
    R"((?m)^\s*pub\s+mod\s+([a-zA-Z_]\w*))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+struct\s+([A-Z][A-Za-z0-9_]*))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+enum\s+([A-Z][A-Za-z0-9_]*))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+trait\s+([A-Z][A-Za-z0-9_]*))",
    R"((?m)^(?:#\[macro_export\]\s*\n\s*)?macro_rules!\s+([a-zA-Z_]\w*))",
    R"((?m)^impl(?:<[^>]*>)?\s+([A-Z][A-Za-z0-9_]*))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+type\s+([A-Z][A-Za-z0-9_]*))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+const\s+([A-Z][A-Z0-9_]{2,}))",
    R"((?m)^\s*pub(?:\([^)]+\))?\s+fn\s+([a-zA-Z_]\w*))",
    R"((?m)^fn\s+([a-zA-Z_]\w*))",
};

constexpr std::string_view kJavaPackage = R"((?m)^package\s+([\w.]+)\s*;)";
// Annotations may stand on the lines above, since the whitespace after each can span line ends.
// The match has to begin at column zero, which leaves out indented nested types.
constexpr std::string_view kJavaType =
    R"((?m)^(?:@\w+(?:\([^)]*\))?\s+)*(?:public\s+)?(?:abstract\s+|final\s+|sealed\s+|static\s+)?(?:class|interface|enum|record|@interface)\s+([A-Za-z_]\w*))";
// Captures the class and not the member: import static org.junit.Assert.assertEquals gives Assert.
constexpr std::string_view kJavaStaticImport = R"((?m)^import\s+static\s+[\w.]+\.([A-Z]\w*)\.)";
// Needs indentation, public or protected, and a return type before the name, so constructors and
// private methods do not match.
constexpr std::string_view kJavaMethod =
    R"((?m)^\s+(?:public|protected)\s+(?:static\s+)?(?:final\s+)?(?:synchronized\s+)?(?:<[^>]+>\s+)?(?:\w[\w<>,?\[\]\s]*)\s+([a-zA-Z_]\w*)\s*\()";

constexpr std::string_view kGradleDescription = R"re((?m)^\s*description\s*=\s*"([^"]{3,80})")re";
constexpr std::string_view kGradleRootName = R"re((?m)rootProject\.name\s*=\s*"([^"]+)")re";
constexpr std::string_view kGradlePluginId = R"re((?m)\bid\s*\(\s*"([^"]+)")re";
// The leading colon stays outside the capture: project(":libs:core") gives libs:core, which
// gradle_name cuts down to core.
constexpr std::string_view kGradleProject = R"re((?m)project\s*\(\s*"[:]?([^"]+)")re";
constexpr std::string_view kGradleTask = R"re((?m)tasks\.(?:register|named)\s*(?:<[^>]+>)?\s*\(\s*"([^"]+)")re";
constexpr std::string_view kGradleFunction = R"((?m)^fun\s+([a-zA-Z_][a-zA-Z0-9_]*)\s*\()";

constexpr std::string_view kKtJvmName = R"re((?m)^@file:\s*JvmName\(\s*"([^"]+)")re";
constexpr std::string_view kKtClass =
    R"((?m)^(?:(?:public|private|internal|protected|abstract|open|sealed|data|inner|value|expect|actual)\s+)*(?:class|interface|object|enum\s+class)\s+([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kKtComposable = R"((?m)@Composable\s+(?:(?:public|private|internal)\s+)?fun\s+([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kKtTypealias = R"((?m)^(?:(?:public|internal|private)\s+)?typealias\s+([A-Z][a-zA-Z0-9_]*))";
// For fun String.toSlug() this captures toSlug. kKtFunction passes over that line because it wants
// a parenthesis or angle bracket right after the first name.
constexpr std::string_view kKtExtension =
    R"((?m)^(?:(?:public|private|internal|protected|override|suspend|inline|operator|expect|actual)\s+)*fun\s+(?:[A-Z][a-zA-Z0-9_<>?., ]*)\.\s*([a-zA-Z_][a-zA-Z0-9_]*))";
constexpr std::string_view kKtFunction =
    R"((?m)^(?:(?:public|private|internal|protected|override|suspend|inline|operator|expect|actual)\s+)*fun\s+([a-zA-Z_][a-zA-Z0-9_]*)\s*[\(<])";
// Used for Kotlin and Scala, where no semicolon has to follow the package as kJavaPackage demands.
constexpr std::string_view kPackageLine = R"((?m)^package\s+([\w.]+))";

constexpr std::string_view kScalaType =
    R"((?m)^(?:(?:abstract|sealed|final|implicit|lazy|private(?:\[\w+\])?|protected(?:\[\w+\])?|override)\s+)*(?:case\s+)?(?:class|trait|object)\s+([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kScalaPackageObject = R"((?m)^package\s+object\s+([a-zA-Z_][a-zA-Z0-9_]*))";
// Indentation is allowed here, unlike in the other Scala patterns, so aliases declared inside an
// object or trait are found too.
constexpr std::string_view kScalaTypeAlias = R"((?m)^[ \t]*(?:(?:private|protected|override)\s+)*type\s+([A-Z][a-zA-Z0-9_]*))";
constexpr std::string_view kScalaDef =
    R"((?m)^(?:(?:private(?:\[\w+\])?|protected(?:\[\w+\])?|override|implicit|final|lazy)\s+)*def\s+([a-zA-Z_][a-zA-Z0-9_]*))";

// A pattern added above must also be listed here, or rust_jvm_patterns will not report it. The
// size is written by hand: too many entries fail to compile, while too few leave empty views at
// the end.
constexpr std::array<std::string_view, 21> kOwnPatterns = {
    kJavaPackage,   kJavaType,        kJavaStaticImport, kJavaMethod,     kGradleDescription, kGradleRootName,
    kGradlePluginId, kGradleProject,  kGradleTask,       kGradleFunction, kKtJvmName,         kKtClass,
    kKtComposable,  kKtTypealias,     kKtExtension,      kKtFunction,     kPackageLine,       kScalaType,
    kScalaPackageObject, kScalaTypeAlias, kScalaDef,
};

constexpr std::array<std::string_view, 27> kKotlinSkipped = {
    "main",    "init",    "setup",    "run",      "start",   "new",       "default",  "handle",   "index",
    "app",     "mod",     "test",     "self",     "this",    "invoke",    "apply",    "onCreate", "onStart",
    "onResume", "onPause", "onStop",  "onDestroy", "toString", "hashCode", "equals",  "copy",     "component1"};
constexpr std::array<std::string_view, 21> kScalaSkipped = {
    "main", "init", "setup", "run",  "start", "new",     "default",  "handle",   "index",  "app",     "mod",
    "test", "self", "this",  "apply", "unapply", "toString", "hashCode", "equals", "copy", "canEqual"};
// Compared with the last dotted part of a plugin id, not with the whole id.
constexpr std::array<std::string_view, 4> kGradlePluginsSkipped = {"java", "application", "maven-publish", "signing"};
constexpr std::array<std::string_view, 6> kGradleTasksSkipped = {"clean", "build", "test", "jar", "check", "assemble"};
// Searched as exact substrings, which is why the block openers appear both with and without the
// space before the brace.
constexpr std::array<std::string_view, 13> kGradleMarkers = {
    "plugins {",     "plugins{",      "dependencies {", "dependencies{", "rootProject.name",
    "pluginManagement", "buildscript {", "buildscript{", "tasks.register", "kotlin {",
    "kotlin{",       "sourceSets {",  "sourceSets{"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns the whole text when the separator is absent and an empty view when the text ends with
// it. The result points into the caller's text.
std::string_view after_last(std::string_view text, char separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// Captures of the first `limit` matches, each mapped by `keep` (none drops it), appended with `score`.
template <typename Keep>
void collect(std::vector<NameCandidate>& list, std::string_view pattern, std::string_view content, std::size_t limit,
             std::uint8_t score, Keep keep) {
  // A match that keep drops still counts towards the limit, so a file that starts with unwanted
  // names can yield fewer candidates than the limit, or none.
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> name) {
    if (!name) return;
    if (std::optional<std::string_view> kept = keep(*name)) list.push_back({std::string(*kept), score});
  });
}

std::optional<std::string_view> as_is(std::string_view name) { return name; }
std::optional<std::string_view> unless_generic(std::string_view name) {
  return is_generic_name(name) ? std::nullopt : std::optional(name);
}
// Turns com.acme.billing into billing; a trailing dot leaves nothing and gives no candidate.
std::optional<std::string_view> last_dotted(std::string_view name) {
  const std::string_view last = after_last(name, '.');
  return last.empty() ? std::nullopt : std::optional(last);
}

// Returns the first inner doc line (//!) whose trimmed text is 5 to 80 bytes long, looking at no
// more than the first 20 lines and stopping at the first line of code.
std::optional<std::string> rust_doc_comment(std::string_view content) {
  std::size_t start = 0;
  for (int line_no = 0; line_no < 20 && start <= content.size(); ++line_no) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = tw::text::trim(content.substr(start, end - start));
    // On the last line this moves start past the end of the content, which is what ends the loop.
    start = end + 1;
    if (line.starts_with("//!")) {
      while (line.starts_with("//!")) line.remove_prefix(3);
      line = tw::text::trim(line);
      if (line.size() >= 5 && line.size() <= 80) return std::string(line);
      continue;
    }
    // Blank lines, other line comments and attributes such as #![allow(...)] may come before the
    // doc line, so they do not end the search.
    if (line.empty() || line.starts_with("//") || line.starts_with('#')) continue;
    break;
  }
  return std::nullopt;
}

// A quoted description wins outright. Without one, the root project name, plugin ids, project
// paths, tasks and functions compete by score.
std::optional<std::string> gradle_name(std::string_view content) {
  if (const auto description = first_capture(kGradleDescription, content)) return std::string(*description);
  std::vector<NameCandidate> list;
  collect(list, kGradleRootName, content, 1, 10, as_is);
  // The id org.jetbrains.kotlin.jvm becomes jvm, while com.android.application becomes application
  // and is dropped. One-character endings are dropped as well.
  collect(list, kGradlePluginId, content, 4, 8, [](std::string_view id) -> std::optional<std::string_view> {
    const std::string_view last = after_last(id, '.');
    if (is_one_of(kGradlePluginsSkipped, last) || last.size() < 2) return std::nullopt;
    return last;
  });
  collect(list, kGradleProject, content, 4, 7, [](std::string_view path) -> std::optional<std::string_view> {
    const std::string_view last = after_last(path, ':');
    return last.empty() ? std::nullopt : std::optional(last);
  });
  collect(list, kGradleTask, content, 4, 7, [](std::string_view task) {
    return is_one_of(kGradleTasksSkipped, task) ? std::nullopt : std::optional(task);
  });
  collect(list, kGradleFunction, content, 3, 6,
          [](std::string_view name) { return name == "main" ? std::nullopt : std::optional(name); });
  // The skip list is empty because the filters above have already removed the unwanted names.
  return top_scored_name(list, {});
}

}  // namespace

// The doc comment is read only when no declaration pattern gives a name.
std::optional<std::string> name_rust(std::string_view content) {
  if (auto name = first_pattern_name(content, kRustList)) return name;
  return rust_doc_comment(content);
}

// Works in two rounds: package, types and static imports first, and method names only if the first
// round gives no name.
std::optional<std::string> name_java(std::string_view content) {
  std::vector<NameCandidate> list;
  if (const auto package = first_capture(kJavaPackage, content)) {
    const std::size_t last_dot = package->rfind('.');
    if (last_dot == std::string_view::npos) {
      list.push_back({std::string(*package), 5});
    } else {
      // The last two package parts are joined: com.acme.billing has the head com.acme and gives
      // acme-billing. A package without a dot is used as it is.
      const std::string_view head = package->substr(0, last_dot);
      list.push_back({std::string(after_last(head, '.')) + "-" + std::string(package->substr(last_dot + 1)), 5});
    }
  }
  collect(list, kJavaType, content, 3, 9, as_is);
  collect(list, kJavaStaticImport, content, 2, 4, unless_generic);
  if (auto name = best_candidate(list)) return name;
  // The list still holds the candidates of the first round, so the second choice is made over
  // both.
  collect(list, kJavaMethod, content, 3, 6, unless_generic);
  return best_candidate(list);
}

std::optional<std::string> name_kotlin(std::string_view content) {
  if (std::any_of(kGradleMarkers.begin(), kGradleMarkers.end(),
                  [&](std::string_view m) { return content.find(m) != std::string_view::npos; })) {
    // When the build script patterns find nothing, control goes on to the Kotlin patterns, so a
    // source file that merely contains a marker can still get a name.
    if (auto name = gradle_name(content)) return name;
  }
  std::vector<NameCandidate> list;
  collect(list, kKtJvmName, content, 1, 10, as_is);
  collect(list, kKtClass, content, 4, 9, as_is);
  // A composable whose fun begins its own line also matches kKtFunction below, so its name enters
  // the list twice, with scores 8 and 7.
  collect(list, kKtComposable, content, 4, 8, as_is);
  collect(list, kKtTypealias, content, 3, 8, as_is);
  collect(list, kKtExtension, content, 4, 7, as_is);
  collect(list, kKtFunction, content, 4, 7, as_is);
  collect(list, kPackageLine, content, 1, 5, last_dotted);
  return top_scored_name(list, kKotlinSkipped);
}

// Types carry the highest score, then package objects and type aliases, then top-level defs; the
// last part of the package is the weakest candidate.
std::optional<std::string> name_scala(std::string_view content) {
  std::vector<NameCandidate> list;
  collect(list, kScalaType, content, 4, 9, as_is);
  collect(list, kScalaPackageObject, content, 1, 8, as_is);
  collect(list, kScalaTypeAlias, content, 3, 8, as_is);
  collect(list, kScalaDef, content, 4, 7, as_is);
  collect(list, kPackageLine, content, 1, 5, last_dotted);
  return top_scored_name(list, kScalaSkipped);
}

// Joins the Rust list and the other patterns on the first call and keeps the result in a
// function-local static, whose initialisation is thread-safe. The returned span therefore stays
// usable after the call.
std::span<const std::string_view> rust_jvm_patterns() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v(kRustList.begin(), kRustList.end());
    v.insert(v.end(), kOwnPatterns.begin(), kOwnPatterns.end());
    return v;
  }();
  return all;
}

}  // namespace tw::langnaming
