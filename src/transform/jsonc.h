#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::transform {

// Checks that `text` holds exactly one JSON value, allowing line and block comments and a trailing comma
// after the last element or member. Nothing on success; otherwise the message the run fails with.
std::optional<std::string> validate_json_text(std::string_view text);

}  // namespace tw::transform
