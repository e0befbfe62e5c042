/*
 * Cleans a proposed file name and looks for a path in a folder that does not collide with an
 * existing entry. The cleaning is string work alone, while the search asks the file system and
 * creates nothing, so its answer can be out of date by the time the caller creates the file.
 * Neither step calls the other: the search takes the name as it is given.
 */
#include "langnaming/file_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "store/paths.h"
#include "text/unicode.h"

namespace tw::langnaming {
namespace {

struct SplitName {
  std::string_view stem;
  std::string_view extension;  // from the "." on, or empty
};

// A leading "." starts a hidden name, not an extension.
SplitName split_extension(std::string_view name) {
  // Only the last "." counts: "notes.tar.gz" splits into "notes.tar" and ".gz". Both parts are
  // views into `name`.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

bool is_dropped(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
      return true;
    default:
      return text::is_white_space(c);
  }
}

enum class Presence { kFree, kTaken, kUnknown };

Presence presence_of(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return Presence::kTaken;
  return errno == ENOENT ? Presence::kFree : Presence::kUnknown;
}

// Free, unknown (the caller's create step will report why) or the caller's own file: the search ends.
bool ends_search(const std::filesystem::path& candidate, const std::optional<std::filesystem::path>& own_path) {
  // Tested before the disk, where the caller's own file would count as taken and be given a
  // needless number.
  if (own_path && !paths_differ(candidate, *own_path)) return true;
  return presence_of(candidate) != Presence::kTaken;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  const SplitName split = split_extension(text::trim(name));
  std::string stem;
  bool dropped_since_kept = false;
  std::size_t pos = 0;
  while (pos < split.stem.size()) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(split.stem, pos);
    if (is_dropped(c)) {
      dropped_since_kept = true;
      continue;
    }
    // The "-" waits for the next kept character, so dropped runs at either end leave no trace: "a:
    // b?.txt" becomes "a-b.txt".
    if (dropped_since_kept && !stem.empty()) stem += '-';
    dropped_since_kept = false;
    stem.append(split.stem.substr(start, pos - start));
  }
  if (stem.empty()) return {};
  stem.append(split.extension);
  return stem;
}

std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view name,
                                       const std::optional<std::filesystem::path>& own_path) {
  std::filesystem::path candidate = folder / std::string(name);
  if (ends_search(candidate, own_path)) return candidate;
  // Numbering splits at the last "." even when it leads the name: ".bashrc" goes on as "-2.bashrc".
  const std::size_t dot = name.rfind('.');
  const SplitName split = dot == std::string_view::npos ? SplitName{name, {}} : SplitName{name.substr(0, dot), name.substr(dot)};
  for (unsigned long long n = 2;; ++n) {
    candidate = folder / (std::string(split.stem) + "-" + std::to_string(n) + std::string(split.extension));
    if (ends_search(candidate, own_path)) return candidate;
  }
}

}  // namespace tw::langnaming
