// Files from outside: the program's own arguments, second launches and drops all end in
// handle_external_open, which tracks the usable files, grants the last one and queues a request that
// the page takes with the command take_external_open_request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_state.h"
#include "platform/app.h"
#include "platform/bridge.h"

namespace tw {

inline constexpr uint64_t kMaxExternalFileBytes = 209'715'200;

// One command-line argument as a path: flags and URLs of other schemes give nothing; a file: URL
// (empty host or "localhost") gives its local path; a relative path is joined onto `base`.
std::optional<std::filesystem::path> argument_to_path(std::string_view argument, const std::filesystem::path& base);

void handle_external_open(App& app, const std::string& window, const PathBatch& batch);

// The process-wide queue of batches that arrive before the shared objects exist.
bool external_open_states_ready(const App& app);
std::vector<PathBatch> drain_pending_open_paths(bool ready);
void forward_paths_to_main(App& app, PathBatch batch);

void focus_main_window(App& app);

// A later launch handed over its arguments (program path first) and working folder.
void on_second_instance(App& app, const std::vector<std::string>& arguments, const std::filesystem::path& cwd);

// The program's own start: waiting batches first, then its arguments; the window comes forward only
// when the arguments named files.
void open_startup_paths(App& app, const std::vector<std::string>& arguments, const std::filesystem::path& cwd);

// A drop on a window: queued and handled one drop at a time on the blocking pool.
void queue_dropped_paths(App& app, const std::string& window, PathBatch batch);

// Every queued request, merged into one (the last document, the counts summed); none when none waits.
std::optional<ExternalOpenRequest> take_external_open_requests(ExternalOpenState& state);

Json serialize_external_open_request(const ExternalOpenRequest& request);

}  // namespace tw
