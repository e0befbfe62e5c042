// Temporary files of writes that never finished. A process killed between creating its temporary file
// and the final move leaves ".<name>.<pid>.<counter>.tmp" in the target's folder for good: a copy of
// text the user may have deleted since, carried into backups and sync.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tw::files {

// The pid in a temporary file's name ".<name>.<pid>.<counter>.tmp", if the name has that form.
std::optional<pid_t> temp_file_owner(const std::string& file_name);

// Whether `pid` may be a running instance of this program (the same executable or the same process
// name); unknown counts as running, so a live writer's file is never taken.
bool is_running_instance(pid_t pid);

// Removes the regular files of `folder` itself (not below it) whose names are temporary-file names of a
// process that is no running instance of this program. Answers how many were removed.
std::size_t remove_stale_temp_files(const std::filesystem::path& folder);

// remove_stale_temp_files, once per folder for the life of the process: the writers call it before
// their first write into a folder.
void sweep_folder_once(const std::filesystem::path& folder);

}  // namespace tw::files
