// The application's data folder and its database: the first step of the setup, which every program
// with documents runs before its shared objects.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "platform/app.h"

namespace tw {

inline constexpr const char* kAppIdentifier = "app.tarnwick.Tarnwick";

// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, joined with the application identifier.
Result<std::filesystem::path> resolve_app_data_dir();

// Creates the data directory, opens the database, applies the schema and seeds the two defaults.
// Errors carry the "Failed to initialize app storage: " prefix.
Result<std::filesystem::path> initialize_storage(const std::filesystem::path& data_dir);

// Both, then the data folder and the AppStorage that names the database registered with the app.
Status open_app_storage(App& app);

}  // namespace tw
