// Custom detectors and the two ordered lists of them that the pipeline walks.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "langdetect/catalogue.h"

namespace tw::langdetect {

struct DetectorEntry {
  std::string_view id;
  DetectorFn detector;
};

struct LateDetector {
  std::string_view id;
  DetectorFn detector;
  std::span<const LanguageFamily> families;
};

// The detectors that exist, by language id. A catalogue row gets its detector from here; a row with a
// priority but no entry here runs in neither list.
std::span<const DetectorEntry> custom_detectors();

// Profiles with a detector and a priority of 70 or less, by ascending priority (stable).
const std::vector<DetectorEntry>& early_detectors();

// Profiles with a detector and a priority above 70, by ascending priority (stable).
const std::vector<LateDetector>& late_detectors();

}  // namespace tw::langdetect
