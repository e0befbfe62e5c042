// `check_for_updates` and `install_available_update`.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "command/dispatcher.h"
#include "app/update/http.h"
#include "app/update/updater.h"

namespace tw {

// Saves the window's unsaved text before an install, as the close flush does; a message on failure.
using UpdateFlush = std::function<Task<Status>(App&, const std::string& window)>;

struct UpdateEnvironment {
  HttpClient* http;
  std::filesystem::path executable;  // the file an install replaces
  UpdateFlush flush;
  std::optional<UpdaterSettings> settings;  // none: the compiled-in configuration's
};

// The program's own file, as it was when first asked (the program asks at start): an install replaces
// it, and later installs replace the same path.
const std::filesystem::path& running_executable();

Task<Answer> check_for_updates_with(App& app, UpdateEnvironment env);
Task<Answer> install_available_update_with(App& app, std::string window, UpdateEnvironment env);

std::span<const Command> update_commands();

}  // namespace tw
