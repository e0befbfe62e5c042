/*
 * Names shell, Windows batch and PowerShell scripts from their leading comments, functions, labels
 * and variables. The shell and batch namers scan a limited number of first lines for one
 * descriptive comment, give it the top score, and then add functions or labels and variables with
 * lower scores. The PowerShell namer returns help text at once when it finds some and builds a
 * scored list only without it. Filters run while candidates are gathered, so the final choice is
 * made with an empty skip list.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/languages/code.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Covers the name() form, and the next pattern covers the form with the function keyword. A line
// such as function build() matches only the second, so it is not counted twice.
constexpr std::string_view kShFunction = R"((?m)^([a-zA-Z_][a-zA-Z0-9_]*)\s*\(\s*\))";
constexpr std::string_view kShFunctionKeyword = R"((?m)^function\s+([a-zA-Z_][a-zA-Z0-9_]*))";
constexpr std::string_view kShVariable = R"((?m)^([A-Z][A-Z0-9_]{2,})=)";
// The character after the colon must be a letter or underscore, which keeps :: comments from being
// taken for labels.
constexpr std::string_view kCmdLabel = R"((?im)^\:([a-zA-Z_][a-zA-Z0-9_]*))";
constexpr std::string_view kCmdSet = R"((?im)^\s*set\s+([A-Z][A-Z0-9_]{2,})=)";
constexpr std::string_view kPsSynopsis = R"((?ims)\.SYNOPSIS\s*\n\s*(.{5,80}))";
constexpr std::string_view kPsDescription = R"((?ims)\.DESCRIPTION\s*\n\s*(.{5,80}))";
constexpr std::string_view kPsFunction = R"((?im)^function\s+([A-Za-z][\w-]*))";
// The name must start with a capital and have at least two characters, so $i, $true and $env:PATH
// are not captured.
constexpr std::string_view kPsVariable = R"((?m)\$([A-Z][a-zA-Z0-9]+))";

constexpr std::array<std::string_view, 9> kPatterns = {kShFunction, kShFunctionKeyword, kShVariable,
                                                       kCmdLabel,   kCmdSet,            kPsSynopsis,
                                                       kPsDescription, kPsFunction,     kPsVariable};

// Kept in lower case because name_shell searches for them in lowered text. They may occur anywhere
// in the comment, unlike the batch phrases, which must begin it.
constexpr std::array<std::string_view, 18> kShDisqualifying = {
    "shellcheck",         "vim:",           "copyright",          "license",         "author",
    "spdx",               "apache",         "mit license",        "bsd",             "gnu",
    "you may not use",    "distributed on an", "unless required by", "without warranties", "see the license",
    "all rights reserved", "permission is hereby granted", "redistribution"};
constexpr std::array<std::string_view, 15> kShSkippedFunctions = {
    "main", "init", "setup", "run", "start", "cleanup", "usage", "help",
    "die",  "warn", "log",   "error", "debug", "info",  "exit_handler"};
constexpr std::array<std::string_view, 13> kShSkippedVariables = {
    "PATH", "HOME", "USER", "PWD", "SHELL", "TERM", "LANG", "LC_ALL", "VERBOSE", "DEBUG", "QUIET", "DRY_RUN", "FORCE"};
constexpr std::array<std::string_view, 13> kCmdDisqualifying = {
    "copyright",       "license",           "author",             "version",           "usage",
    "---",             "===",               "you may not use",    "distributed on an", "unless required by",
    "without warranties", "all rights reserved", "permission is hereby granted"};
// Entries must be lower case: name_cmd lowers a label before looking it up here.
constexpr std::array<std::string_view, 12> kCmdSkippedLabels = {"end",   "eof",   "exit", "error", "err",  "usage",
                                                                "help",  "start", "begin", "init", "main", "done"};
constexpr std::array<std::string_view, 12> kCmdSkippedVariables = {"PATH",    "TEMP",   "TMP",     "USERPROFILE",
                                                                   "SYSTEMROOT", "WINDIR", "COMSPEC", "PROMPT",
                                                                   "ERRORLEVEL", "VERBOSE", "DEBUG",  "CD"};
constexpr std::array<std::string_view, 8> kPsSkipped = {"Main", "Test", "Args", "ErrorActionPreference",
                                                        "PSScriptRoot", "True", "False", "Null"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Changes only the bytes A to Z, so the length stays the same and multi-byte UTF-8 characters are
// left intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The first `limit` lines, split at line feeds.
std::vector<std::string_view> head_lines(std::string_view content, std::size_t limit) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The test is <= so that empty content gives one empty line, as does the end of a text that
  // closes with a line feed.
  while (lines.size() < limit && start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The comparison with skipped is exact and case-sensitive. A skipped match still uses up one of
// the limit.
template <std::size_t N>
void collect_unless(std::vector<NameCandidate>& list, std::string_view pattern, std::string_view content,
                    std::size_t limit, const std::array<std::string_view, N>& skipped, std::uint8_t score) {
  for_each_match(pattern, content, limit, [&](std::string_view, std::optional<std::string_view> name) {
    if (name && !is_one_of(skipped, *name)) list.push_back({std::string(*name), score});
  });
}

std::optional<std::string> top_candidate(std::vector<NameCandidate>& list) { return top_scored_name(list, {}); }

// Text that is blank after trimming counts as absent, which lets name_powershell go on to its next
// source.
std::optional<std::string> help_keyword_text(std::string_view pattern, std::string_view content) {
  if (const auto text = first_capture(pattern, content)) {
    const std::string_view trimmed = tw::text::trim(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace

// Removes each leading occurrence of c, so ### Deploy becomes Deploy with its leading space still
// there; callers trim again. Comparing decoded code points instead of bytes lets c lie outside
// ASCII. Text made up only of c gives an empty view.
std::string_view trim_leading_char(std::string_view text, char32_t c) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (tw::text::next_code_point(text, next) != c) break;
    i = next;
  }
  return text.substr(i);
}

// Takes at most one header comment, with score 10, then functions with 7 and variables with 5. For
// a script that opens with # Rotate old backups, that text is the strongest candidate.
std::optional<std::string> name_shell(std::string_view content) {
  std::vector<NameCandidate> list;
  for (std::string_view raw : head_lines(content, 20)) {
    const std::string_view line = tw::text::trim(raw);
    if (line.empty() || (line.size() >= 2 && line.starts_with("#!"))) continue;
    // The header ends at the first line that is neither blank nor a comment, so comments further
    // down in the code are not considered.
    if (!line.starts_with('#')) break;
    const std::string_view text = tw::text::trim(trim_leading_char(line, U'#'));
    // Passes over empty comments and rulers such as # ---- or # ====, and goes on to the next
    // line.
    if (text.empty() || text.front() == '!' || text.front() == '-' || text.front() == '=') continue;
    const std::string lower = tw::text::to_lower(text);
    if (std::any_of(kShDisqualifying.begin(), kShDisqualifying.end(),
                    [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; })) {
      continue;
    }
    // The limits count bytes, not characters. An unsuitable line does not end the search.
    if (text.size() < 5 || text.size() > 80) continue;
    list.push_back({std::string(text), 10});
    break;
  }
  collect_unless(list, kShFunction, content, 4, kShSkippedFunctions, 7);
  collect_unless(list, kShFunctionKeyword, content, 4, kShSkippedFunctions, 7);
  collect_unless(list, kShVariable, content, 4, kShSkippedVariables, 5);
  return top_candidate(list);
}

// Works like name_shell, but reads 15 lines and accepts both rem and :: comments.
std::optional<std::string> name_cmd(std::string_view content) {
  std::vector<NameCandidate> list;
  for (std::string_view raw : head_lines(content, 15)) {
    const std::string_view line = tw::text::trim(raw);
    if (line.size() <= 1) continue;
    std::string_view text;
    // The line is already trimmed, so a bare REM has only three bytes and is skipped. The prefix
    // test ignores case, but the text keeps its spelling.
    if (line.size() >= 4 && ascii_lower(line.substr(0, 4)) == "rem ") text = line.substr(4);
    else if (line.starts_with("::")) text = line.substr(2);
    else continue;
    text = tw::text::trim(text);
    if (text.size() < 5 || text.size() > 80) continue;
    const std::string lower = ascii_lower(text);
    // Only the beginning counts: Usage: build.cmd is refused, while Shows disk usage is accepted.
    if (std::any_of(kCmdDisqualifying.begin(), kCmdDisqualifying.end(),
                    [&](std::string_view phrase) { return lower.starts_with(phrase); })) {
      continue;
    }
    list.push_back({std::string(text), 10});
    break;
  }
  // Does not go through collect_unless because the lookup needs the lowered label, while the
  // candidate keeps its original case.
  for_each_match(kCmdLabel, content, 4, [&](std::string_view, std::optional<std::string_view> label) {
    if (label && !is_one_of(kCmdSkippedLabels, ascii_lower(*label))) list.push_back({std::string(*label), 7});
  });
  collect_unless(list, kCmdSet, content, 4, kCmdSkippedVariables, 5);
  return top_candidate(list);
}

// The synopsis comes before the description, and either one ends the search. Functions score 9 and
// variables 5.
std::optional<std::string> name_powershell(std::string_view content) {
  if (auto synopsis = help_keyword_text(kPsSynopsis, content)) return synopsis;
  if (auto description = help_keyword_text(kPsDescription, content)) return description;
  std::vector<NameCandidate> list;
  collect_unless(list, kPsFunction, content, 4, kPsSkipped, 9);
  // Scripts tend to mention a variable repeatedly, so each name is listed once. Repeats still
  // count towards the six matches.
  std::vector<std::string> seen;
  for_each_match(kPsVariable, content, 6, [&](std::string_view, std::optional<std::string_view> name) {
    if (!name || is_one_of(kPsSkipped, *name)) return;
    if (std::find(seen.begin(), seen.end(), *name) != seen.end()) return;
    seen.emplace_back(*name);
    list.push_back({std::string(*name), 5});
  });
  return top_candidate(list);
}

// The array has static storage, so the span does not expire.
std::span<const std::string_view> scripts_patterns() { return kPatterns; }

}  // namespace tw::langnaming
