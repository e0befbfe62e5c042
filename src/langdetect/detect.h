// Language detection: the pipeline over a text and an optional file name, and the two detection
// commands. Pure computation over compiled-in tables; any thread may call, calls may overlap.
// Every id returned refers to the catalogue's own text and lives as long as the process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "langdetect/catalogue.h"
#include "langdetect/file_name.h"

namespace tw::langdetect {

inline constexpr std::size_t kDetectionByteLimit = 50'000;

struct DetectionText {
  std::string_view text;  // a view into the caller's content
  bool truncated = false;  // the content was kDetectionByteLimit + 1 bytes or longer
};

// The content capped on a character boundary, without a leading byte-order mark, trimmed; nothing when
// that leaves no text.
std::optional<DetectionText> make_detection_text(std::string_view content);

// The language of `content`, given optionally the file name it belongs to; nothing when undecided.
std::optional<std::string_view> detect(std::string_view content, std::optional<std::string_view> file_name);

// Body of the `detect_language` command: `filename` absent or null is no file name; "" is a name that
// matches nothing.
std::optional<std::string_view> detect_language(std::string_view content, std::optional<std::string_view> filename);

// Body of the `detect_by_filename` command.
std::optional<std::string_view> detect_by_filename(std::string_view filename);

// The answer of both commands: the id as a JSON string, or JSON null.
std::string serialize_language_result(std::optional<std::string_view> language);

}  // namespace tw::langdetect
