// File names for new and renamed files: cleaning a proposed name and finding a free one in a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::langnaming {

// Trims Unicode white space; in the part before the extension (from the last "." unless that "." is
// the first character) drops control characters, white space and " * / : < > ? \ |, writing one "-"
// where dropped characters stood between kept ones. The extension stays as it is. Empty when nothing
// of the stem is left. Never fails.
std::string sanitize_file_name(std::string_view name);

// The folder joined with `name` when that is free or is `own_path` (component by component); else the
// first free "<stem>-<n><extension>" for n = 2, 3, ... A name counts as free only when lstat reports it
// missing; a dangling link is taken. Any other lstat error ends the search at that candidate, so the
// caller's create step reports the error instead of this looping.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name,
                                       const std::optional<std::filesystem::path>& own_path = std::nullopt);

}  // namespace tw::langnaming
