/*
 * Turns a text into a file name. suggest_name settles the language, cuts the text with
 * namer_input, runs the registry's namer for that language and passes the raw name to
 * finalize_file_stem for slug and suffix; suggest_file_name adds the extension. Pattern namers go
 * through run_pattern_namer and best_candidate, while function namers hand back their raw name
 * directly. A missing name travels as an empty optional until suggest_file_name replaces it with
 * the dated stem.
 */
#include "langnaming/naming.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "langdetect/detect.h"
#include "text/unicode.h"

namespace tw::langnaming {
namespace {

constexpr std::string_view kEmailSuffix = "-email";
constexpr std::string_view kPromptSuffix = "-prompt";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The email and prompt rows use a namer that drops the kind it found, so the row id decides the
// suffix: a text given as "email" ends in -email even when it reads as a prompt.
NameKind kind_of_entry(std::string_view id) {
  if (id == "prompt") return NameKind::kPrompt;
  if (id == "email") return NameKind::kEmail;
  return NameKind::kPlain;
}

std::string_view suffix_of(NameKind kind) {
  switch (kind) {
    case NameKind::kEmail:
      return kEmailSuffix;
    case NameKind::kPrompt:
      return kPromptSuffix;
    case NameKind::kPlain:
      break;
  }
  return {};
}

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Proleptic Gregorian date of a day count since 1970-01-01 (days >= 0), in closed form so that any
// clock value stays cheap.
CivilDate civil_from_days(std::int64_t days) {
  // Years are counted from March, which puts the leap day last. Day 0 gives z = 719,468, era 4,
  // day_of_era 135,080, year_of_era 369 and day_of_year 306; shifted_month is then 10, so the
  // month is January, the day 1 and the year 369 + 1,600 + 1 = 1970.
  const std::int64_t z = days + 719'468;  // days since 0000-03-01
  const std::int64_t era = z / 146'097;
  const auto day_of_era = static_cast<unsigned>(z - era * 146'097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

std::string_view namer_input(std::string_view content) {
  if (content.size() <= kNamerByteLimit) return content;
  // The text is longer than the limit here, so content[cut] exists. It is the first byte left out,
  // and a continuation byte there means a split character: one of three bytes starting at 4,999
  // moves the cut from 5,000 to 4,999.
  std::size_t cut = kNamerByteLimit;
  while (cut > 0 && is_continuation_byte(content[cut])) --cut;
  return content.substr(0, cut);
}

std::vector<NameCandidate> run_pattern_namer(const PatternNamer& namer, std::string_view content) {
  std::vector<NameCandidate> candidates;
  const langdetect::Subject subject = langdetect::Subject::of(content);
  for (const NamePattern& pattern : namer.patterns) {
    const langdetect::Regex* regex = compiled_pattern(pattern.regex);
    if (regex == nullptr) continue;
    std::size_t pos = 0;
    // Rejected matches count too: when the first three are "main", "init" and "run", the pattern
    // proposes nothing, whatever follows.
    for (std::size_t seen = 0; seen < kMatchesPerPattern && pos <= content.size(); ++seen) {
      const auto whole = regex->find_at(subject, pos, 0);
      if (!whole) break;
      // Searched from the same pos as the whole match, so that both describe one match; pos may
      // move only after this.
      const auto group = regex->find_at(subject, pos, pattern.group);
      pos = whole->end;
      // An empty match leaves pos where it was, so a whole character is stepped over to keep the
      // loop moving.
      if (whole->begin == whole->end) {
        if (pos >= content.size()) break;
        text::next_code_point(content, pos);
      }
      if (!group || group->begin == group->end) continue;
      const std::string_view name = content.substr(group->begin, group->end - group->begin);
      if (is_generic_name(name)) continue;
      if (std::find(namer.ignored.begin(), namer.ignored.end(), name) != namer.ignored.end()) continue;
      candidates.push_back({std::string(name), pattern.score});
    }
  }
  return candidates;
}

std::optional<std::string> finalize_file_stem(const std::optional<std::string>& raw_name, NameKind kind) {
  if (!raw_name) return std::nullopt;
  const std::string_view suffix = suffix_of(kind);
  // The suffix is paid for before the cut: "-prompt" leaves the slug 53 of the 60 bytes, "-email"
  // 54.
  std::optional<std::string> slug = slugify_name(*raw_name, kStemByteLimit - suffix.size());
  if (!slug) return std::nullopt;
  slug->append(suffix);
  return slug;
}

std::string default_file_stem(std::int64_t unix_millis) {
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::int64_t seconds = std::max<std::int64_t>(unix_millis, 0) / 1'000;
  const auto minute = static_cast<int>(seconds / 60 % 60);
  const auto hour = static_cast<int>(seconds / 3'600 % 24);
  const CivilDate date = civil_from_days(seconds / 86'400);
  char stem[64];
  std::snprintf(stem, sizeof stem, "vellum-%02u-%s-%04lld-%02d%02d", date.day, kMonths[date.month - 1],
                static_cast<long long>(date.year), hour, minute);
  return stem;
}

NameSuggestion suggest_name(std::string_view content, std::string_view language_hint) {
  NameSuggestion suggestion;
  if (language_hint.empty() || language_hint == "auto") {
    const auto detected = langdetect::detect(content, std::nullopt);
    suggestion.language = detected ? std::string(*detected) : "text";
  } else {
    suggestion.language = std::string(language_hint);
  }

  const std::string_view input = namer_input(content);
  const NamerEntry& entry = namer_for_language(suggestion.language);
  // The fallback entry also has the id "text", so languages without a row come through here too
  // and can get an email or prompt suffix. suggestion.language still keeps the hint as given.
  if (entry.id == "text") {
    const NamedWithKind named = name_text_with_kind(input);
    suggestion.stem = finalize_file_stem(named.name, named.kind);
    return suggestion;
  }
  std::optional<std::string> raw_name;
  if (const auto* patterns = std::get_if<PatternNamer>(&entry.namer)) {
    std::vector<NameCandidate> candidates = run_pattern_namer(*patterns, input);
    raw_name = best_candidate(candidates);
  } else {
    raw_name = std::get<FunctionNamer>(entry.namer)(input);
  }
  suggestion.stem = finalize_file_stem(raw_name, kind_of_entry(entry.id));
  return suggestion;
}

SuggestedName suggest_file_name(std::string_view content, std::string_view language_hint,
                                const UnixMillisClock& clock) {
  NameSuggestion suggestion = suggest_name(content, language_hint);
  // The clock is read only when there is no stem.
  std::string filename = suggestion.stem ? std::move(*suggestion.stem) : default_file_stem(clock());
  const std::string_view extension = namer_for_language(suggestion.language).default_extension;
  if (!extension.empty()) {
    filename += '.';
    filename.append(extension);
  }
  return {std::move(filename), std::move(suggestion.language)};
}

}  // namespace tw::langnaming
