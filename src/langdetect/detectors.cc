#include "langdetect/detectors.h"

#include <algorithm>
#include <cstdint>

#include "langdetect/custom_detectors.h"

namespace tw::langdetect {
namespace {

// One line per detector: {"<language id>", <function>}. Priorities come from the catalogue.
const std::vector<DetectorEntry>& detector_table() {
  static const std::vector<DetectorEntry> table = {
      {"jsonl", looks_like_jsonl},       {"json", looks_like_json},   {"php", looks_like_php},
      {"svelte", looks_like_svelte},     {"vue", looks_like_vue},     {"html", looks_like_html},
      {"xml", looks_like_xml},           {"dockerfile", looks_like_dockerfile},
      {"csv", looks_like_csv},           {"markdown", looks_like_markdown},
      {"scss", looks_like_scss},         {"sass", looks_like_sass},   {"toml", looks_like_toml},
      {"sql", looks_like_sql},           {"prompt", looks_like_prompt}, {"yaml", looks_like_yaml},
  };
  return table;
}

template <typename Entry, typename Keep, typename Make>
std::vector<Entry> by_priority(Keep keep, Make make) {
  std::vector<std::pair<std::uint8_t, Entry>> ranked;
  for (const LanguageProfile& p : language_profiles()) {
    if (p.detector != nullptr && p.priority && keep(*p.priority)) ranked.emplace_back(*p.priority, make(p));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> out;
  for (auto& [priority, entry] : ranked) out.push_back(entry);
  return out;
}

}  // namespace

std::span<const DetectorEntry> custom_detectors() { return detector_table(); }

const std::vector<DetectorEntry>& early_detectors() {
  static const std::vector<DetectorEntry> list = by_priority<DetectorEntry>(
      [](std::uint8_t priority) { return priority <= 70; },
      [](const LanguageProfile& p) { return DetectorEntry{p.id, p.detector}; });
  return list;
}

// A stylesheet's "$name" variables count as environment references and its "name: value" lines as
// key-value lines, so its text often selects only Shell, Config or Data: the stylesheet detectors, which
// demand a variable or an at-rule of their own, are asked then too.
constexpr LanguageFamily kStylesheetDetectorFamilies[] = {LanguageFamily::Code, LanguageFamily::Config,
                                                          LanguageFamily::Data, LanguageFamily::Shell};

const std::vector<LateDetector>& late_detectors() {
  static const std::vector<LateDetector> list = by_priority<LateDetector>(
      [](std::uint8_t priority) { return priority > 70; },
      [](const LanguageProfile& p) {
        const bool stylesheet = p.id == "scss" || p.id == "sass";
        return LateDetector{p.id, p.detector,
                            stylesheet ? std::span<const LanguageFamily>(kStylesheetDetectorFamilies) : p.families};
      });
  return list;
}

}  // namespace tw::langdetect
