// The setup step: data directory and database, then the shared objects, in a fixed order.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/app.h"

namespace tw {

inline constexpr const char* kAppIdentifier = "app.tarnwick.Tarnwick";

// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, joined with the application identifier.
Result<std::filesystem::path> resolve_app_data_dir();

// Creates the data directory, opens the database, applies the schema and seeds the two defaults.
// Errors carry the "Failed to initialize app storage: " prefix.
Result<std::filesystem::path> initialize_storage(const std::filesystem::path& data_dir);

// Storage, then the thirteen shared objects in order. The caller goes on with the window.
Status setup_app(App& app);

// Removes, off the main thread, what writes of ended instances left in the notes folder. Other folders
// are swept as the program next writes into them.
void sweep_notes_folder_at_start(App& app);

}  // namespace tw
