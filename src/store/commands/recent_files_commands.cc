#include "store/commands/recent_files_commands.h"

#include <string>
#include <utility>

#include "command/arguments.h"
#include "store/recent_files.h"

namespace tw {
namespace {

// The synchronisation reads the folder and every tracked file: with thousands of notes that is tens of
// milliseconds, so it runs on the blocking pool rather than stall the window. The page sees the same answer.
Task<Answer> get_recent_files_command(App& app, Request& req) {
  auto limit = read_optional_u64_argument("get_recent_files", "limit", req);
  if (!limit) co_return Answer::error(limit.error());
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) co_return Answer::error("The document store is not available.");
  const std::string window = req.window;
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto blocking_sync = app.runtime().blocking("recent files task", [&] {
    return sync_notes_tracking(*storage, *registry, window, *limit);
  });
  auto joined = co_await blocking_sync;
  if (!joined) co_return Answer::error(joined.error());
  auto files = std::move(joined).value();
  if (!files) co_return Answer::error(files.error());
  Json out = Json::array();
  for (const RecentFile& file : *files) out.push_back(recent_file_json(file));
  co_return Answer::ok(std::move(out));
}

constexpr Command kCommands[] = {
    async_command("get_recent_files", get_recent_files_command),
};

}  // namespace

std::span<const Command> recent_files_commands() { return kCommands; }

}  // namespace tw
