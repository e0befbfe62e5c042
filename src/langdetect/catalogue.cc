/*
 * Attaches the custom detectors to a copy of the constant rows on first use, keeping table order,
 * and resolves ids against the same rows. Lookup walks the id list, so a found id comes back as
 * the catalogue's own text and not as the caller's view.
 */
#include "langdetect/catalogue.h"

#include <algorithm>

#include "langdetect/detectors.h"

namespace tw::langdetect {

extern const std::array<LanguageProfile, kLanguageCount> kCatalogueRows;

const std::array<LanguageProfile, kLanguageCount>& language_profiles() {
  static const std::array<LanguageProfile, kLanguageCount> rows = [] {
    std::array<LanguageProfile, kLanguageCount> out = kCatalogueRows;
    for (const DetectorEntry& entry : custom_detectors()) {
      auto row = std::find_if(out.begin(), out.end(), [&](const LanguageProfile& p) { return p.id == entry.id; });
      if (row != out.end()) row->detector = entry.detector;
    }
    return out;
  }();
  return rows;
}

std::span<const std::string_view> language_ids() {
  static const std::array<std::string_view, kLanguageCount> ids = [] {
    std::array<std::string_view, kLanguageCount> out{};
    for (std::size_t i = 0; i < kLanguageCount; ++i) out[i] = kCatalogueRows[i].id;
    return out;
  }();
  return ids;
}

std::optional<std::string_view> find_language_id(std::string_view id) {
  for (std::string_view known : language_ids()) {
    if (known == id) return known;
  }
  return std::nullopt;
}

std::string_view canonical_language_id(std::string_view id) {
  // The fallback lookup runs even when `id` is found and is dereferenced unchecked, so the
  // catalogue must keep a row with the id "text".
  return find_language_id(id).value_or(*find_language_id("text"));
}

}  // namespace tw::langdetect
