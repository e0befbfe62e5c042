// Copies of a tracked document's file: next to it (`duplicate_file`), or a local file copied into the
// notes folder as a vellum (`duplicate_local_file_as_vellum`).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "command/dispatcher.h"
#include "common/result.h"

namespace tw::files {

std::span<const Command> copy_commands();

// "notes.txt" gives "notes-copy.txt"; one "-copy" or "-copy-<digits>" ending of the stem is dropped
// first, so copies of copies do not grow their names.
std::string copy_file_name(std::string_view name);

// The folder joined with the name while nothing can be inspected there, else "<stem>-<n><extension>"
// for n = 1, 2, ... Links are followed: a dangling link counts as free.
std::filesystem::path unique_copy_path(const std::filesystem::path& folder, std::string_view copy_name);

// Streams the document's bytes into a new file at `target`, created exclusively and never through a
// link. The copy's permission bits are the document's (read and write bits only) within the umask,
// plus the owner's write bit. A failed copy or flush removes the partial target.
Status copy_document_file(const std::filesystem::path& document, const std::filesystem::path& target);

}  // namespace tw::files
