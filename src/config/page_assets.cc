/*
 * Finds embedded files by binary search, which depends on the table being sorted by key, and
 * inline-script hashes by a linear scan that needs no order.
 */
#include "config/page_assets.h"

#include <algorithm>

namespace tw {

const PageAsset* EmbeddedPage::find(std::string_view key) const {
  auto it = std::lower_bound(assets.begin(), assets.end(), key,
                             [](const PageAsset& a, std::string_view k) { return a.key < k; });
  // lower_bound stops at the first key not less than the wanted one, so equality must still be
  // tested.
  return it != assets.end() && it->key == key ? &*it : nullptr;
}

std::span<const std::string_view> EmbeddedPage::inline_hashes(std::string_view key) const {
  for (const auto& document : hashes.documents) {
    if (document.key == key) return document.inline_scripts;
  }
  return {};
}

}  // namespace tw
