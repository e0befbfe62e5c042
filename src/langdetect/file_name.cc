/*
 * Maps a file name or a "#!" line to a language id through four tables flattened from the language
 * profiles. Each table is a function-local static, filled on first call from the profile field
 * that a pointer to member selects. Entries keep profile order and lookups stop at the first hit,
 * so the earlier profile wins a shared entry. The ids handed out are the profiles' own views, not
 * pieces of the input.
 */
#include "langdetect/file_name.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "langdetect/catalogue.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

using Index = std::vector<std::pair<std::string_view, std::string_view>>;

Index build_index(std::span<const std::string_view> LanguageProfile::*field) {
  Index index;
  for (const LanguageProfile& p : language_profiles()) {
    for (std::string_view entry : p.*field) index.emplace_back(entry, p.id);
  }
  return index;
}

std::vector<NamedPattern> build_patterns(std::span<const std::string_view> LanguageProfile::*field,
                                         std::string_view what) {
  std::vector<NamedPattern> patterns;
  for (const LanguageProfile& p : language_profiles()) {
    for (std::string_view source : p.*field) patterns.push_back({compile_or_die(p.id, what, source), p.id});
  }
  return patterns;
}

// The Subject is made once for the whole list, so the text is classified a single time however
// many patterns are tried.
std::optional<std::string_view> first_match(const std::vector<NamedPattern>& patterns, std::string_view text) {
  const Subject subject = Subject::of(text);
  for (const NamedPattern& pattern : patterns) {
    if (pattern.regex->is_match(subject)) return pattern.id;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Regex> compile_or_die(std::string_view id, std::string_view what, std::string_view source) {
  // Only the translation is checked here; a pattern that an engine itself rejects stops the
  // process later, on its first use.
  auto compiled = Regex::compile_deferred(source);
  if (!compiled) {
    std::fprintf(stderr, "[%.*s] %.*s `%.*s`: %s\n", static_cast<int>(id.size()), id.data(),
                 static_cast<int>(what.size()), what.data(), static_cast<int>(source.size()), source.data(),
                 compiled.error().message.c_str());
    std::abort();
  }
  return std::move(compiled).value();
}

const Index& file_name_index() {
  static const Index index = build_index(&LanguageProfile::file_names);
  return index;
}

const Index& extension_index() {
  static const Index index = build_index(&LanguageProfile::extensions);
  return index;
}

const std::vector<NamedPattern>& file_name_patterns() {
  static const auto patterns = build_patterns(&LanguageProfile::file_name_regexes, "bad filename pattern");
  return patterns;
}

const std::vector<NamedPattern>& shebang_patterns() {
  static const auto patterns = build_patterns(&LanguageProfile::shebang_regexes, "bad shebang pattern");
  return patterns;
}

std::optional<std::string_view> detect_from_file_name(std::string_view file_name) {
  const std::string lowered = to_lower(file_name);
  const std::size_t separator = lowered.find_last_of("/\\");
  // A view into `lowered`, so it must not leave this function. "src\Main.CPP" becomes "main.cpp",
  // which means table entries have to be lower-case to match.
  const std::string_view component =
      separator == std::string::npos ? std::string_view(lowered) : std::string_view(lowered).substr(separator + 1);

  for (const auto& [name, id] : file_name_index()) {
    if (name == component) return id;
  }
  if (auto id = first_match(file_name_patterns(), component)) return id;

  const std::size_t dot = component.rfind('.');
  // ".profile" has its only dot at 0 and so no extension; "a.tar.gz" goes on with "gz", and
  // "name." stops at the empty check below.
  if (dot == std::string_view::npos || dot == 0 || component == "..") return std::nullopt;
  const std::string_view extension = component.substr(dot + 1);
  if (extension.empty()) return std::nullopt;
  for (const auto& [entry, id] : extension_index()) {
    // Entries are stored with a leading character that the comparison drops; substr(1) would throw
    // on an empty entry.
    if (entry.substr(1) == extension) return id;
  }
  return std::nullopt;
}

std::optional<std::string_view> detect_from_shebang(std::string_view first_line) {
  return first_match(shebang_patterns(), trim(first_line));
}

}  // namespace tw::langdetect
