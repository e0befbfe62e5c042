// Writing a document so that no reader ever sees half a file: the bytes go to a temporary file in
// the target's folder, which is flushed to disk and then moved over the target in one step.
// Neither entry point locks: REQUIRES the caller to hold the document's save lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/text_format.h"

namespace tw::files {

// Tries this many temporary names per write before giving up.
inline constexpr int kTempFileAttempts = 128;

// Replaces (or creates) the file at `path`. An existing target keeps its permission bits (and its
// owner where the process may set it); a target without the owner's write bit, or one this user
// may not write, is refused even for root. New files get 0666 less the process umask.
Status save_text_file_atomic(const std::string& path, std::string_view text, LineEnding line_ending,
                             TextEncoding encoding);

// Creates the file at `path`, which must not exist; a file that appears there meanwhile is kept
// and the creation fails.
Status create_text_file_exclusive(const std::string& path, std::string_view text, LineEnding line_ending,
                                  TextEncoding encoding);

// Writes every byte, going on after interrupted and short writes; the error is the system's text.
Status write_all(int fd, std::string_view bytes);

// "<folder>/.<name>.<pid>.<counter>.tmp"; the name is "file" when the path has none.
std::string temp_file_path(const std::string& path, std::uint64_t counter);

// Move steps; the error is the system's text.
Status replace_file(const std::string& temp_path, const std::string& target);
Status move_file_no_replace(const std::string& temp_path, const std::string& target);
// The fallback of move_file_no_replace where the file system refuses RENAME_NOREPLACE.
Status link_then_unlink(const std::string& temp_path, const std::string& target);

// Test seam: called between the temporary file's flush and the final move of an exclusive creation.
void set_before_exclusive_move_hook(std::function<void()> hook);

}  // namespace tw::files
