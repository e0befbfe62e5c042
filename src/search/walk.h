// The candidate files of a sidebar search: the notes folder walked with its ignore files honoured,
// then the tracked local files as given.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tw::search {

struct SearchScope {
  std::optional<std::filesystem::path> notes_root;  // absolute; absent when not searched or missing
  std::vector<std::filesystem::path> local_files;
};

struct WalkOptions {
  // Honoured inside repositories only; absent when the user has none.
  std::optional<std::filesystem::path> global_git_ignore;
};

// The user's global git ignore file: core.excludesFile of the user's git configuration
// ($XDG_CONFIG_HOME/git/config, then ~/.gitconfig, the later winning), else $XDG_CONFIG_HOME/git/ignore.
// An empty `xdg_config_home` means ~/.config.
std::optional<std::filesystem::path> global_git_ignore_file(const std::filesystem::path& home,
                                                            const std::string& xdg_config_home);

// The regular files under the notes folder in walk order (hidden entries, ignored entries, symbolic
// links and names that are not UTF-8 skipped; unreadable folders and ignore files passed over), then a copy of `local_files`.
// Fails with "Search cancelled." when `cancel` is set before the walk or at any entry.
Result<std::vector<std::filesystem::path>> walk_search_root(const SearchScope& scope, const std::atomic<bool>& cancel,
                                                            const WalkOptions& options);
// The same with the global git ignore file found from $HOME and $XDG_CONFIG_HOME.
Result<std::vector<std::filesystem::path>> walk_search_root(const SearchScope& scope, const std::atomic<bool>& cancel);

}  // namespace tw::search
