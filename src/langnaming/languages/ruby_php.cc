/*
 * Names Ruby and PHP sources by matching patterns against their text. Ruby first tries the shapes
 * that settle the name at once (gemspec, migration, Gemfile) and returns on the first hit.
 * Otherwise, and for PHP from the start, each declaration pattern adds scored candidates to a list
 * from which top_scored_name picks. Ties go to the candidate collected first, so the order of the
 * collecting calls is part of the result.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/languages/code.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Matches only when the name is the first statement after the block's "|spec|" line; name_ruby
// falls back to kNameAssignment for one set further down.
constexpr std::string_view kGemspecName =
    R"re((?m)Gem::Specification\.new\b.*?\|.*?\|\s*\n\s*\w+\.name\s*=\s*["']([^"']+)["'])re";
constexpr std::string_view kGemspec = R"(Gem::Specification\.new)";
constexpr std::string_view kNameAssignment = R"re((?m)\.name\s*=\s*["']([^"']+)["'])re";
constexpr std::string_view kMigration = R"((?m)^class\s+(\w+)\s*<\s*ActiveRecord::Migration)";
// Only a Gemfile that draws from the public registry is named as one.
constexpr std::string_view kGemfileSource = R"re((?m)^source\s+["']https?://rubygems)re";
constexpr std::string_view kGemLine = R"re((?m)^\s*gem\s+["']([a-zA-Z][\w-]*)["'])re";
constexpr std::string_view kRspecConfigure = R"((?m)^RSpec\.configure\b)";
constexpr std::string_view kRakeTask = R"re((?m)^(?:desc|task)\s+["':]([\w:]+))re";
// The constant is tried first, so "Invoice totals" yields just "Invoice", while "works when paid"
// is taken as a phrase of 3 to 40 characters.
constexpr std::string_view kSpecSubject =
    R"re((?m)^(?:RSpec\.)?(?:describe|context)\s+["']?([A-Z][a-zA-Z0-9_:]*|[^"'\n]{3,40})["']?)re";
constexpr std::string_view kRoute = R"re((?m)^[ \t]*(?:get|post|put|patch|delete|options|head)\s+['"/]([^'"{\s]*))re";
constexpr std::string_view kRubyClass = R"((?m)^[ \t]*class\s+([A-Z][a-zA-Z0-9_:]*))";
// Group 1 is the optional "self.", which puts the method name in group 2.
constexpr std::string_view kRubyMethod = R"((?m)^[ \t]*def\s+(self\.)?([a-zA-Z_][a-zA-Z0-9_?!]*))";
constexpr std::string_view kRubyModule = R"((?m)^[ \t]*module\s+([A-Z][a-zA-Z0-9_:]*))";

constexpr std::string_view kPhpClass =
    R"((?m)^(?:abstract\s+|final\s+|readonly\s+)*(?:class|interface|trait|enum)\s+([A-Z]\w+))";
constexpr std::string_view kPhpFunction = R"((?m)^function\s+([a-zA-Z_]\w+)\s*\()";
constexpr std::string_view kPhpNamespace = R"((?m)^namespace\s+([A-Za-z_][\w\\]+))";

// Lists every pattern defined above, so a new one belongs here too, with the array size raised to
// match.
constexpr std::array<std::string_view, 16> kPatterns = {
    kGemspecName, kGemspec,   kNameAssignment, kMigration,  kGemfileSource, kGemLine,   kRspecConfigure, kRakeTask,
    kSpecSubject, kRoute,     kRubyClass,      kRubyMethod, kRubyModule,    kPhpClass,  kPhpFunction,    kPhpNamespace,
};

// Compared whole and case-sensitively; such names recur in many classes and say little about one
// file.
constexpr std::array<std::string_view, 12> kRubySkippedMethods = {
    "initialize", "setup", "run", "call", "to_s", "to_h", "to_a", "inspect", "hash", "eql?", "test", "self"};
constexpr std::array<std::string_view, 10> kPhpSkipped = {"Test",     "Tests", "TestCase", "ServiceProvider", "Facade",
                                                          "main",     "index", "register", "boot",            "handle"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view last_segment(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

// `limit` bounds the matches, not the names kept: one that `keep` refuses still uses up a place.
// Names are copied, so the list does not depend on `content`.
template <typename Keep>
void collect(std::vector<NameCandidate>& list, std::string_view pattern, std::string_view content, std::size_t limit,
             std::uint8_t score, Keep keep) {
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> name) {
    if (!name) return;
    if (std::optional<std::string_view> kept = keep(*name)) list.push_back({std::string(*kept), score});
  });
}

std::optional<std::string_view> ruby_last_segment(std::string_view name) {
  const std::string_view last = last_segment(name, "::");
  // Text that ends in the separator has an empty last segment and gives no name.
  return last.empty() ? std::nullopt : std::optional(last);
}

std::optional<std::string> gemfile_name(std::string_view content) {
  std::optional<std::string> first;
  for_each_match(kGemLine, content, 3, [&](std::string_view, std::optional<std::string_view> gem) {
    // The first accepted gem wins. A file listing rake and then rails becomes "gemfile-rails"; one
    // with only rake is plain "gemfile".
    if (first || !gem) return;
    first = filter_gem_name(*gem);
  });
  return first ? "gemfile-" + *first : std::string("gemfile");
}

}  // namespace

std::optional<std::string> filter_gem_name(std::string_view gem) {
  if (gem == "rake" || gem == "bundler") return std::nullopt;
  return std::string(gem);
}

std::optional<std::string> name_ruby(std::string_view content) {
  if (const auto name = first_capture(kGemspecName, content)) return std::string(*name);
  if (pattern_found(kGemspec, content)) {
    if (const auto name = first_capture(kNameAssignment, content)) return std::string(*name);
  }
  if (const auto migration = first_capture(kMigration, content)) return std::string(*migration);
  // gemfile_name has an answer in every case, so such a file never reaches the scoring below.
  if (pattern_found(kGemfileSource, content)) return gemfile_name(content);

  std::vector<NameCandidate> list;
  // Collected before the rake task, so it wins the tie at 10.
  if (pattern_found(kRspecConfigure, content)) list.push_back({"rspec-config", 10});
  collect(list, kRakeTask, content, 1, 10, [](std::string_view task) { return std::optional(task); });
  collect(list, kSpecSubject, content, 2, 8,
          [](std::string_view subject) { return ruby_last_segment(tw::text::trim(subject)); });
  // The slashes go so that '/users/' gives "users"; the root path '/' is left empty and is
  // refused.
  collect(list, kRoute, content, 3, 8, [](std::string_view path) -> std::optional<std::string_view> {
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (path.empty() || path == "*") return std::nullopt;
    return path;
  });
  // Classes at 9 outrank subjects and routes at 8, methods at 7 and modules at 5, so a class
  // nested in a module gives the file its name.
  collect(list, kRubyClass, content, 3, 9, ruby_last_segment);
  for_each_match_groups(kRubyMethod, content, 4,
                        [&](std::string_view, std::optional<std::string_view>, std::optional<std::string_view> name) {
                          if (name && !is_one_of(kRubySkippedMethods, *name)) list.push_back({std::string(*name), 7});
                        });
  collect(list, kRubyModule, content, 3, 5, ruby_last_segment);
  // Nothing is passed to skip, because unwanted names were screened while collecting.
  return top_scored_name(list, {});
}

std::optional<std::string> name_php(std::string_view content) {
  std::vector<NameCandidate> list;
  const auto unless_skipped = [](std::string_view name) {
    return is_one_of(kPhpSkipped, name) ? std::nullopt : std::optional(name);
  };
  collect(list, kPhpClass, content, 4, 9, unless_skipped);
  collect(list, kPhpFunction, content, 4, 7, unless_skipped);
  // "App\Services\Billing" gives "Billing". At 5 it counts only when no class or function was
  // kept.
  collect(list, kPhpNamespace, content, 1, 5, [&](std::string_view ns) -> std::optional<std::string_view> {
    const std::string_view last = last_segment(ns, "\\");
    if (last.empty()) return std::nullopt;
    return unless_skipped(last);
  });
  return top_scored_name(list, {});
}

std::span<const std::string_view> ruby_php_patterns() { return kPatterns; }

}  // namespace tw::langnaming
