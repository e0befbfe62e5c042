#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::transform {

// Checks that `text` holds exactly one JSON value, allowing line and block comments and a trailing comma
// after the last element or member. Nothing on success; otherwise the message the run fails with.
std::optional<std::string> validate_json_text(std::string_view text);

// Byte range of one property name token in the text, its quotes included.
struct JsonKeyToken {
  std::size_t start;
  std::size_t end;
};

// validate_json_text that also lists every property name token, in document order (a key before the
// keys inside its value).
std::optional<std::string> validate_json_text(std::string_view text, std::vector<JsonKeyToken>& keys);

// validate_json_text that also gives the strict JSON the text stands for: each comment and trailing comma
// turned into spaces (line breaks kept, so positions stay), for the strict reader to build the value.
std::optional<std::string> validate_json_text(std::string_view text, std::string& strict);

}  // namespace tw::transform
