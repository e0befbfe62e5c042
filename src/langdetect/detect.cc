/*
 * Decides a language in stages, from the cheapest evidence to the broadest, and the first stage
 * with an answer ends the search. A file name that matches wins without the content being read;
 * otherwise the content is capped and trimmed, then asked for a shebang, the early detectors, the
 * late detectors of the selected families, and last the weighted profile scores. The detectors and
 * scores all see the same trimmed view, which points into the caller's content, so that content
 * must outlive the call.
 */
#include "langdetect/detect.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "langdetect/detectors.h"
#include "langdetect/features.h"
#include "langdetect/scoring.h"
#include "langdetect/text.h"

namespace tw::langdetect {

std::optional<DetectionText> make_detection_text(std::string_view content) {
  DetectionText result;
  std::string_view text = content;
  if (content.size() > kDetectionByteLimit) {
    result.truncated = true;
    // Index 50,000 exists because the content is longer than the limit. Stepping back over UTF-8
    // continuation bytes keeps a character whole: if a three-byte one starts at 49,999, the cut
    // moves from 50,000 to 49,999 and drops all of it.
    std::size_t cut = kDetectionByteLimit;
    while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
    text = content.substr(0, cut);
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  text = trim(text);
  if (text.empty()) return std::nullopt;
  result.text = text;
  return result;
}

std::optional<std::string_view> detect(std::string_view content, std::optional<std::string_view> file_name) {
  if (file_name) {
    if (auto id = detect_from_file_name(*file_name)) return id;
  }
  if (trim(content).empty()) return std::nullopt;
  const auto detection = make_detection_text(content);
  if (!detection) return std::nullopt;
  const std::string_view text = detection->text;

  const std::string_view first_line = text.substr(0, text.find('\n'));
  if (first_line.size() >= 2 && first_line.substr(0, 2) == "#!") {
    std::string_view line = first_line;
    // The split at the newline leaves the carriage return of a CRLF ending on the line, where it
    // would become part of the interpreter name.
    if (!line.empty() && line.back() == '\r' && first_line.size() < text.size()) line.remove_suffix(1);
    if (auto id = detect_from_shebang(line)) return id;
  }

  for (const DetectorEntry& entry : early_detectors()) {
    if (entry.detector(text, detection->truncated)) return entry.id;
  }

  const std::vector<FamilyScore> family_scores = compute_family_scores(compute_content_features(text));
  const std::vector<LanguageFamily> families = select_families(family_scores);

  for (const LateDetector& entry : late_detectors()) {
    // With no family selected every late detector gets its turn, since there is nothing to narrow
    // them by; scoring is then skipped.
    const bool tried = families.empty() || std::any_of(entry.families.begin(), entry.families.end(), [&](auto f) {
      return std::find(families.begin(), families.end(), f) != families.end();
    });
    if (tried && entry.detector(text, detection->truncated)) return entry.id;
  }

  if (families.empty()) return std::nullopt;
  std::vector<ProfileScore> scores = score_profiles(text, families);
  // A clear family winner can be wrong: template strings, arrows and "|" in doc comments give JavaScript
  // a Shell score. When no profile of the selected families found a strong pattern, every family that
  // scored is asked, unless the text reads as prose first.
  const auto strong = [](const std::vector<ProfileScore>& list) {
    return std::any_of(list.begin(), list.end(), [](const ProfileScore& s) { return s.strong_score > 0; });
  };
  if (!strong(scores) && families.front() != LanguageFamily::Prose) {
    std::vector<LanguageFamily> scored;
    for (const FamilyScore& s : family_scores) scored.push_back(s.family);
    // Rescoring can find something new only if more families scored than were selected. The wider
    // list replaces the first one only when it holds a strong match.
    if (scored.size() > families.size()) {
      std::vector<ProfileScore> wider = score_profiles(text, scored);
      if (strong(wider)) scores = std::move(wider);
    }
  }
  if (scores.empty()) return std::nullopt;
  const auto best = pick_best_profile(scores);
  if (!best) return std::nullopt;
  return canonical_language_id(*best);
}

std::optional<std::string_view> detect_language(std::string_view content, std::optional<std::string_view> filename) {
  return detect(content, filename);
}

std::optional<std::string_view> detect_by_filename(std::string_view filename) {
  return detect_from_file_name(filename);
}

std::string serialize_language_result(std::optional<std::string_view> language) {
  return language ? nlohmann::json(std::string(*language)).dump() : nlohmann::json(nullptr).dump();
}

}  // namespace tw::langdetect
