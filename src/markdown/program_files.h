// Whether the desktop's default handler would run a file instead of showing it.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace tw::markdown {

// True for executables, scripts and desktop entries, judged by content type (name and first bytes),
// not by the execute bit, which some mounts set on every file. A file that cannot be read counts as one.
bool launches_program(const std::filesystem::path& path, const struct stat& entry);

}  // namespace tw::markdown
