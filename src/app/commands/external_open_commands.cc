/*
 * Gives the page the requests queued by files opened from outside, merged into one.
 */
#include "app/commands/external_open_commands.h"

#include "app/external_open.h"

namespace tw {
namespace {

Answer take_external_open_request(App& app, Request&) {
  auto state = app.state<ExternalOpenState>();
  if (!state) return Answer::error("state not managed for field `state` on command `take_external_open_request`");
  auto merged = take_external_open_requests(*state);
  // Null tells the page nothing was waiting; taking empties the queue, so a repeated call gets
  // null until another request arrives.
  if (!merged) return Answer::ok(nullptr);
  return Answer::ok(serialize_external_open_request(*merged));
}

constexpr Command kCommands[] = {
    sync_command("take_external_open_request", take_external_open_request),
};

}  // namespace

std::span<const Command> external_open_commands() { return kCommands; }

}  // namespace tw
