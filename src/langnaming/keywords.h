// Key words of prose: the YAKE statistical extractor (unsupervised, one document, lower score is
// better) over ICU sentence and word segmentation, with the SMART English stop list.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::langnaming {

struct Keyword {
  std::string surface;  // the words as written at the first occurrence, joined by single spaces
  std::string key;      // the words lower-cased, joined by single spaces
  double score = 0;     // lower is better
};

// At most `top` keywords of one or two words, best first, near-duplicates (similarity above 0.9)
// left out.
std::vector<Keyword> yake_keywords(std::string_view text, std::size_t top);

// The best keyword of the lines that survive keep_prose_line, in its surface form; none for a text
// without one.
std::optional<std::string> extract_keywords(std::string_view content);

// False for licence boilerplate: lines starting with "copyright", "licensed under", "all rights
// reserved" or "spdx-license", and "#" lines that mention "license".
bool keep_prose_line(std::string_view line);

std::span<const std::string_view> english_stop_words();

}  // namespace tw::langnaming
