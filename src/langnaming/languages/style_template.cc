/*
 * Names stylesheets, Jinja templates, Perl and Clojure sources from patterns typical of each. The
 * CSS and Jinja namers try sources in order and return the first acceptable one. The Perl and
 * Clojure namers first look for one decisive source, a POD heading or a project definition, and
 * otherwise gather scored candidates and sort them. That sort is stable, so the order in which
 * candidates are added settles ties.
 */
#include "langnaming/languages/style_template.h"

#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/markup.h"
#include "langnaming/shared.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// This pattern and the next two have no capture group; name_css only asks whether they occur and
// returns a fixed name.
constexpr std::string_view kNormalize = R"((?i)normalize\.css|normalize\s)";
constexpr std::string_view kCssReset = R"((?i)(?:css\s*reset|reset\.css|meyer.*reset))";
constexpr std::string_view kTailwind = R"(@tailwind\s)";
// Reads a labelled comment: one holding Component: Date picker gives Date picker. The text must be
// 3 to 50 characters long.
constexpr std::string_view kCssHeader =
    R"((?m)/\*[\s*]*(?:Theme|File|Module|Component|Section)\s*:\s*(.{3,50}?)\s*\*/)";
// The brace must follow the id directly, so a compound selector such as #menu a is not matched.
// kClassRule works the same way.
constexpr std::string_view kIdRule = R"((?m)^#([\w-]+)\s*\{)";
constexpr std::string_view kKeyframes = R"((?m)@keyframes\s+([\w-]+))";
constexpr std::string_view kClassRule = R"((?m)^\.([\w-]+)\s*\{)";

// The class after the percent sign allows the whitespace-control dash as well as spaces.
constexpr std::string_view kJinjaExtends = R"(\{%[-\s]+extends\s+["']([^"']+)["'])";
constexpr std::string_view kJinjaMacro = R"(\{%[-\s]+macro\s+(\w+))";
constexpr std::string_view kJinjaBlock = R"(\{%[-\s]+block\s+(\w+))";

// Captures the first non-blank line below the NAME heading.
constexpr std::string_view kPerlPodName = R"((?m)^=head1\s+NAME\s*\n+\s*(\S.+)$)";
constexpr std::string_view kPerlSub = R"((?m)^sub\s+([a-zA-Z_]\w*))";
constexpr std::string_view kPerlSubtest = R"((?m)subtest\s+['"]([^'"]{3,50})['"]\s*=>)";
constexpr std::string_view kPerlPackage = R"((?m)^package\s+([\w:]+))";
constexpr std::string_view kPerlUse = R"((?m)^use\s+([A-Z][\w:]+))";

constexpr std::string_view kCljProject = R"((?m)\(defproject\s+([\w.\-/]+))";
constexpr std::string_view kCljRecord = R"((?m)\(defrecord\s+([A-Z][\w\-]*))";
constexpr std::string_view kCljType = R"((?m)\(deftype\s+([A-Z][\w\-]*))";
constexpr std::string_view kCljProtocol = R"((?m)\(defprotocol\s+([A-Z][\w\-]*))";
constexpr std::string_view kCljMacro = R"((?m)\(defmacro\s+([\w\-?!]+))";
constexpr std::string_view kCljTest = R"((?m)\(deftest\s+([\w\-?!]+))";
constexpr std::string_view kCljMulti = R"((?m)\(defmulti\s+([\w\-?!]+))";
constexpr std::string_view kCljFunction = R"((?m)\(defn-?\s+([\w\-?!]+))";
constexpr std::string_view kCljNamespace = R"((?m)\(ns\s+([\w.\-]+))";
constexpr std::string_view kCljDef = R"((?m)\(def\s+([\w\-?!]+))";

// Holds the patterns of all four languages for style_template_patterns. The size is fixed by hand
// and has to grow with each new entry.
constexpr std::array<std::string_view, 25> kPatterns = {
    kNormalize,   kCssReset,     kTailwind,    kCssHeader,   kIdRule,      kKeyframes,    kClassRule,
    kJinjaExtends, kJinjaMacro,  kJinjaBlock,  kPerlPodName, kPerlSub,     kPerlSubtest,  kPerlPackage,
    kPerlUse,     kCljProject,   kCljRecord,   kCljType,     kCljProtocol, kCljMacro,     kCljTest,
    kCljMulti,    kCljFunction,  kCljNamespace, kCljDef,
};

constexpr std::array<std::string_view, 16> kGenericCssNames = {
    "app",  "nav",    "root",   "body",    "html",    "main",    "page",    "site",
    "header", "footer", "wrapper", "content", "sidebar", "section", "article", "container",
};
constexpr std::array<std::string_view, 6> kSkippedJinjaBlocks = {"body", "head", "title", "styles", "content", "scripts"};
// Checked against sub names, against the shortened package name and against the last part of used
// modules, which explains entries such as More and Dumper's parent Data.
constexpr std::array<std::string_view, 27> kPerlIgnoredNames = {
    "main", "new",  "init", "import", "AUTOLOAD", "DESTROY", "BEGIN", "END",    "strict", "warnings",
    "utf8", "vars", "Exporter", "Carp", "Data",  "Base",    "More",  "Most",   "Config", "File",
    "Path", "Getopt", "POSIX", "Fcntl", "constant", "parent", "lib",
};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Capture 1 of the first `limit` matches that `accept` takes; none when it takes none.
std::optional<std::string> first_accepted(std::string_view pattern, std::string_view content, std::size_t limit,
                                          bool (*accept)(std::string_view)) {
  std::optional<std::string> found;
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> group) {
    // Later matches are still delivered after a hit, and the test on found keeps the first one.
    if (!found && group && accept(*group)) found = std::string(*group);
  });
  return found;
}

// accept is a plain function pointer, so only lambdas without captures can be passed.
void add_candidates(std::vector<NameCandidate>& list, std::string_view pattern, std::string_view content,
                    std::size_t limit, std::uint8_t score, bool (*accept)(std::string_view)) {
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> group) {
    if (group && accept(*group)) list.push_back({std::string(*group), score});
  });
}

// Skips the full length of the separator, so it works with :: as well as with single characters.
std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

// Highest score first. Stability matters: equal scores keep the order in which they were added,
// and the namers take the front of the list.
void sort_by_score(std::vector<NameCandidate>& list) {
  std::stable_sort(list.begin(), list.end(), [](const NameCandidate& a, const NameCandidate& b) { return a.score > b.score; });
}

// Joins the last two parts of a package: Acme::Billing::Invoice gives Billing-Invoice, and a
// single part is returned unchanged.
std::string perl_package_name(std::string_view package) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = package.find("::", start);
    if (at == std::string_view::npos) {
      parts.push_back(package.substr(start));
      break;
    }
    parts.push_back(package.substr(start, at - start));
    // Steps over both colons, so the next part starts at its first letter.
    start = at + 2;
  }
  if (parts.size() == 1) return std::string(parts[0]);
  return std::string(parts[parts.size() - 2]) + "-" + std::string(parts.back());
}

}  // namespace

bool is_generic_css_name(std::string_view name) { return is_one_of(kGenericCssNames, name); }

// The fixed names come first, since a reset or Tailwind sheet can also contain ordinary rules.
// After them come the header comment, ids, animations and classes.
std::optional<std::string> name_css(std::string_view content) {
  if (pattern_found(kNormalize, content)) return "normalize";
  if (pattern_found(kCssReset, content)) return "css-reset";
  if (pattern_found(kTailwind, content)) return "tailwind-base";
  if (const auto header = first_capture(kCssHeader, content)) return std::string(text::trim(*header));
  const auto telling = [](std::string_view name) { return !is_generic_css_name(name); };
  // Looks at the first three id rules and skips generic ones: #page followed by #invoice gives
  // invoice.
  if (auto id = first_accepted(kIdRule, content, 3, telling)) return id;
  if (auto animation = first_accepted(kKeyframes, content, 2, [](std::string_view) { return true; })) return animation;
  return first_accepted(kClassRule, content, 4, telling);
}

std::optional<std::string> name_sass_scss(std::string_view content) { return name_css(content); }

std::optional<std::string> name_jinja(std::string_view content) {
  if (const auto path = first_capture(kJinjaExtends, content)) {
    // Keeps the file name without its directory and drops one extension: layouts/base.html gives
    // extends-base, while page.html.j2 gives extends-page.html.
    std::string_view file = after_last(*path, "/");
    if (file.size() >= 5 && file.ends_with(".html")) file.remove_suffix(5);
    else if (file.size() >= 3 && file.ends_with(".j2")) file.remove_suffix(3);
    else if (file.size() >= 7 && file.ends_with(".jinja2")) file.remove_suffix(7);
    return "extends-" + std::string(file);
  }
  if (const auto macro = first_capture(kJinjaMacro, content)) return std::string(*macro);
  if (auto block = first_accepted(kJinjaBlock, content, 3,
                                  [](std::string_view name) { return !is_one_of(kSkippedJinjaBlocks, name); })) {
    return block;
  }
  // With no parent, macro or telling block, the template is named by its markup.
  return markup_tag_name(content);
}

// A usable POD name is returned at once. Otherwise subs score 9, subtests 8, the package 5 and
// used modules 4.
std::optional<std::string> name_perl(std::string_view content) {
  if (const auto pod = first_capture(kPerlPodName, content)) {
    std::string_view name = text::trim(*pod);
    // POD name lines usually read as a name, a dash and a summary: Acme::Tool - builds things is
    // cut to Acme::Tool and comes out as Acme-Tool.
    if (const std::size_t dash = name.find(" - "); dash != std::string_view::npos) name = name.substr(0, dash);
    name = text::trim(name);
    // An empty name or one above 60 bytes is not returned, and the search goes on with the
    // candidates below.
    if (!name.empty() && name.size() <= 60) {
      std::string out;
      for (std::size_t i = 0; i < name.size(); ++i) {
        // substr shortens its result at the end of the text, so looking two bytes ahead is valid
        // on the last byte. The extra increment skips the second colon.
        if (name.substr(i, 2) == "::") {
          out += '-';
          ++i;
        } else {
          out += name[i];
        }
      }
      return out;
    }
  }
  std::vector<NameCandidate> list;
  // Names with a leading underscore are left out, as that is the Perl convention for private subs.
  add_candidates(list, kPerlSub, content, 4, 9, [](std::string_view name) {
    return !is_one_of(kPerlIgnoredNames, name) && !name.starts_with('_');
  });
  add_candidates(list, kPerlSubtest, content, 3, 8, [](std::string_view) { return true; });
  if (const auto package = first_capture(kPerlPackage, content)) {
    const std::string name = perl_package_name(*package);
    if (!name.empty() && !is_one_of(kPerlIgnoredNames, name)) list.push_back({name, 5});
  }
  for_each_match(kPerlUse, content, 3, [&](std::string_view, std::optional<std::string_view> module) {
    if (!module) return;
    // Only the last module part is compared: Test::More becomes More and is ignored, while
    // Data::Dumper becomes Dumper and is kept.
    const std::string_view name = after_last(*module, "::");
    if (!is_one_of(kPerlIgnoredNames, name)) list.push_back({std::string(name), 4});
  });
  sort_by_score(list);
  if (list.empty()) return std::nullopt;
  return list.front().name;
}

// A defproject name decides at once, without its group: acme/billing gives billing. Otherwise
// definitions are ranked above the namespace.
std::optional<std::string> name_clojure(std::string_view content) {
  if (const auto project = first_capture(kCljProject, content)) return std::string(after_last(*project, "/"));
  const auto any = [](std::string_view) { return true; };
  const auto not_main = [](std::string_view name) { return name != "main" && name != "-main"; };
  std::vector<NameCandidate> list;
  add_candidates(list, kCljRecord, content, 3, 9, any);
  add_candidates(list, kCljType, content, 3, 9, any);
  add_candidates(list, kCljProtocol, content, 3, 9, any);
  add_candidates(list, kCljMacro, content, 2, 9, any);
  add_candidates(list, kCljTest, content, 3, 8, [](std::string_view name) { return name != "test"; });
  add_candidates(list, kCljMulti, content, 3, 8, not_main);
  add_candidates(list, kCljFunction, content, 3, 7, not_main);
  if (const auto ns = first_capture(kCljNamespace, content)) {
    const std::string_view last = after_last(*ns, ".");
    if (!last.empty()) list.push_back({std::string(last), 5});
  }
  // A score above 5 means that something other than the namespace was found. Plain defs are read
  // only without such a candidate, and their score of 4 keeps them behind the namespace.
  const bool telling = std::any_of(list.begin(), list.end(), [](const NameCandidate& c) { return c.score > 5; });
  if (!telling) add_candidates(list, kCljDef, content, 2, 4, any);
  sort_by_score(list);
  for (const NameCandidate& candidate : list) {
    // This check ignores case and covers candidates that not_main did not filter: the namespace
    // app.main gives main, which is passed over here in favour of the next candidate.
    const std::string lower = text::to_lower(candidate.name);
    if (lower != "main" && lower != "-main") return candidate.name;
  }
  return std::nullopt;
}

std::span<const std::string_view> style_template_patterns() { return kPatterns; }

}  // namespace tw::langnaming
