/*
 * Holds what the namers have in common: choosing among scored candidates, turning a raw name into
 * a slug, and searching text with cached regexes. slugify_name runs the small string helpers in an
 * order they depend on. The search helpers get their regex from compiled_pattern, whose
 * mutex-guarded cache is the only state here, and treat a pattern that does not compile as one
 * that never matches.
 */
#include "langnaming/shared.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Compared exactly and with case, so "main" is generic but "Main" is not.
constexpr std::array<std::string_view, 17> kGenericNames = {
    "main", "init", "setup", "run",  "start", "new",  "default", "handle",     "index",
    "app",  "mod",  "test",  "tests", "self", "this", "cls",     "definition",
};

bool is_upper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool is_lower(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }

// Characters that separate words in a slug; every other character, punctuation included, is kept.
bool becomes_hyphen(char32_t c) {
  switch (c) {
    case U'\0': case U'\t': case U'\n': case U'\r': case U' ': case U'"': case U'#': case U'(': case U')':
    case U'*': case U',': case U'.': case U'/': case U':': case U';': case U'<': case U'>': case U'?':
    case U'@': case U'[': case U'\\': case U']': case U'_': case U'{': case U'|': case U'}':
      return true;
    default:
      return false;
  }
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view trim_hyphens(std::string_view s) {
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  while (!s.empty() && s.back() == '-') s.remove_suffix(1);
  return s;
}

// Word split and separator replacement in one walk over the name as given.
std::string split_and_replace(std::string_view name) {
  // A hyphen goes in only where an upper-case letter follows a lower-case one: "parseHTTPResponse"
  // becomes "parse-HTTPResponse", with no break inside the capitals or before "Response". The test
  // needs the original case, so this has to run before lowering.
  std::string out;
  out.reserve(name.size() + 8);
  std::size_t pos = 0;
  char32_t previous = 0;
  bool first = true;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(name, pos);
    if (!first && is_upper(c) && is_lower(previous)) out += '-';
    if (becomes_hyphen(c)) out += '-';
    else out.append(name.substr(start, pos - start));
    previous = c;
    first = false;
  }
  return out;
}

std::string collapse_hyphens(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '-' && !out.empty() && out.back() == '-') continue;
    out += c;
  }
  return out;
}

// Removes leading digits together with the hyphens between them: "2024-10-report" becomes
// "report". A name of digits alone becomes empty.
std::string_view drop_digit_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '-')) ++i;
  return s.substr(i);
}

// Keeps the first occurrence of each word and the order: "user-service-user" becomes
// "user-service". Empty words are dropped, so the result has no doubled or outer hyphens.
std::string unique_words(std::string_view s) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // start passes s.size() after the last word, which ends the loop; an empty input makes one pass
  // and keeps nothing.
  while (start <= s.size()) {
    std::size_t end = s.find('-', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view word = s.substr(start, end - start);
    if (!word.empty() && std::find(kept.begin(), kept.end(), word) == kept.end()) kept.push_back(word);
    start = end + 1;
  }
  std::string out;
  for (std::string_view word : kept) {
    if (!out.empty()) out += '-';
    out.append(word);
  }
  return out;
}

// Cuts to `cap` bytes, preferring to end at a word boundary unless that would leave a very short stem.
std::string cap_slug(std::string slug, std::size_t cap) {
  if (slug.size() <= cap) return slug;
  // The slug is longer than cap here, so slug[cut] can be read.
  std::size_t cut = cap;
  while (cut > 0 && is_continuation_byte(slug[cut])) --cut;
  // With a cap of 20, "customer-invoice-report-builder" has its last hyphen at 16 and becomes
  // "customer-invoice". If the last hyphen lies before 11, the word is cut in the middle instead,
  // so that more of the name survives.
  const std::size_t hyphen = std::string_view(slug).substr(0, cut).rfind('-');
  if (hyphen != std::string_view::npos && hyphen >= 11) cut = hyphen;
  slug.resize(cut);
  return slug;
}

}  // namespace

bool is_generic_name(std::string_view name) {
  return std::find(kGenericNames.begin(), kGenericNames.end(), name) != kGenericNames.end();
}

// Reorders the caller's vector. The sort is stable, so among equal scores the candidate found
// first wins: scores 5, 9, 9 give the second entry. Returns none when the list is empty or holds
// only generic names.
std::optional<std::string> best_candidate(std::vector<NameCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const NameCandidate& a, const NameCandidate& b) { return a.score > b.score; });
  for (const NameCandidate& candidate : candidates) {
    if (!is_generic_name(candidate.name)) return candidate.name;
  }
  return std::nullopt;
}

// "2024_Q3 Sales__Report (sales)" is split and lowered to "2024-q3-sales--report--sales-",
// collapsed, stripped of the outer hyphen and the leading "2024-", and after removal of the
// repeated word ends as "q3-sales-report". The cap comes last, so it applies to the words that
// remain. Names made only of separators or digits give none.
std::optional<std::string> slugify_name(std::string_view name, std::size_t cap) {
  if (text::trim(name).empty()) return std::nullopt;
  const std::string lowered = text::to_lower(split_and_replace(name));
  const std::string collapsed = collapse_hyphens(lowered);
  const std::string_view trimmed = trim_hyphens(drop_digit_prefix(trim_hyphens(collapsed)));
  std::string slug = cap_slug(unique_words(trimmed), cap);
  if (slug.empty()) return std::nullopt;
  return slug;
}

// Returns null for a pattern that does not compile. The pointer stays valid after the lock is
// released, because entries are never removed and a rehash moves the map's links, not the Regex
// behind the unique_ptr.
const langdetect::Regex* compiled_pattern(std::string_view source) {
  static std::mutex mu;
  static std::unordered_map<std::string, std::unique_ptr<langdetect::Regex>> compiled;
  std::lock_guard lock(mu);
  auto it = compiled.find(std::string(source));
  if (it == compiled.end()) {
    auto regex = langdetect::Regex::compile(source);
    // A failure is stored as null as well, so a bad pattern is compiled only once.
    it = compiled.emplace(std::string(source), regex ? std::move(regex).value() : nullptr).first;
  }
  return it->second.get();
}

bool pattern_found(std::string_view pattern, std::string_view text) {
  const langdetect::Regex* regex = compiled_pattern(pattern);
  return regex != nullptr && regex->is_match(langdetect::Subject::of(text));
}

std::optional<std::string_view> first_capture(std::string_view pattern, std::string_view text, int group) {
  const langdetect::Regex* regex = compiled_pattern(pattern);
  if (regex == nullptr) return std::nullopt;
  return regex->first_group(langdetect::Subject::of(text), group);
}

// A thin layer over for_each_match_groups that drops the second group.
void for_each_match(std::string_view pattern, std::string_view text, std::size_t limit,
                    const std::function<void(std::string_view, std::optional<std::string_view>)>& visit) {
  for_each_match_groups(pattern, text, limit,
                        [&](std::string_view whole, std::optional<std::string_view> group,
                            std::optional<std::string_view>) { visit(whole, group); });
}

void for_each_match_groups(
    std::string_view pattern, std::string_view text, std::size_t limit,
    const std::function<void(std::string_view, std::optional<std::string_view>, std::optional<std::string_view>)>& visit) {
  const langdetect::Regex* regex = compiled_pattern(pattern);
  if (regex == nullptr) return;
  const langdetect::Subject subject = langdetect::Subject::of(text);
  // Searches again from pos for one group. pos must still be the start of the current search, so
  // it moves only after visit has run.
  const auto group_text = [&](std::size_t pos, int group) -> std::optional<std::string_view> {
    if (const auto g = regex->find_at(subject, pos, group)) return text.substr(g->begin, g->end - g->begin);
    return std::nullopt;
  };
  std::size_t pos = 0;
  for (std::size_t seen = 0; seen < limit && pos <= text.size(); ++seen) {
    const auto whole = regex->find_at(subject, pos, 0);
    if (!whole) return;
    visit(text.substr(whole->begin, whole->end - whole->begin), group_text(pos, 1), group_text(pos, 2));
    pos = whole->end;
    // After an empty match the next search would find the same spot again. Stepping a whole
    // character ends that and never lands inside a multi-byte sequence.
    if (whole->begin == whole->end) {
      if (pos >= text.size()) return;
      text::next_code_point(text, pos);
    }
  }
}

std::size_t count_matches(std::string_view pattern, std::string_view text) {
  const langdetect::Regex* regex = compiled_pattern(pattern);
  return regex == nullptr ? 0 : regex->count(langdetect::Subject::of(text));
}

// The replacement function receives the first group, or an empty view if it took no part, not the
// whole match. If nothing matches or the pattern does not compile, the text comes back unchanged.
std::string replace_matches(std::string_view pattern, std::string_view text,
                            const std::function<std::string(std::string_view)>& replacement) {
  std::string out;
  std::size_t copied = 0;
  for_each_match(pattern, text, SIZE_MAX, [&](std::string_view whole, std::optional<std::string_view> group) {
    // whole is a view into text, so the pointer difference is its offset. Text between the
    // previous match and this one is copied first; the part after the last match is added at the
    // end.
    const auto begin = static_cast<std::size_t>(whole.data() - text.data());
    out.append(text.substr(copied, begin - copied));
    out += replacement(group.value_or(std::string_view()));
    copied = begin + whole.size();
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace tw::langnaming
