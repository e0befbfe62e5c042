// Routes every page command to its handler by exact name.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/task.h"

namespace tw {

enum class CommandKind { Sync, Async };

// A handler reads its arguments from the request and returns the one answer. Synchronous handlers run
// on the main thread and must stay short; asynchronous ones are coroutine tasks on the runtime's
// workers that co_await blocking work, locks and timers without holding a thread.
using SyncHandler = Answer (*)(App& app, Request& req);
using AsyncHandler = Task<Answer> (*)(App& app, Request& req);

struct Command {
  std::string_view name;
  CommandKind kind;
  SyncHandler sync = nullptr;
  AsyncHandler async = nullptr;
};

constexpr Command sync_command(std::string_view name, SyncHandler h) { return {name, CommandKind::Sync, h, nullptr}; }
constexpr Command async_command(std::string_view name, AsyncHandler h) {
  return {name, CommandKind::Async, nullptr, h};
}

// The commands of one list by exact name (byte for byte). The list outlives the index.
class CommandIndex {
 public:
  explicit CommandIndex(std::span<const Command> commands);

  // The entry with exactly this name, or null.
  const Command* find(std::string_view name) const;

  // When the name is known, takes the request and starts its handler: a synchronous command has answered
  // when this returns, an asynchronous one answers later from its task. An unknown name leaves the request
  // untouched and returns false; the bridge then answers with its not-found error.
  bool dispatch(App& app, Request&& req) const;

 private:
  std::unordered_map<std::string_view, const Command*> by_name_;
};

// The commands of the program, in table order: the whole table of app/, or the list a test binary of one
// subsystem runs with. Each program that dispatches links exactly one definition of these three.
std::span<const Command> command_table();

// find and dispatch of an index over command_table().
const Command* find_command(std::string_view name);
bool dispatch_command(App& app, Request&& req);

// Starts a known command's handler with the request (what dispatch_command does after the lookup). A
// handler that throws answers an error naming the command; nothing is left unanswered.
void run_command(const Command& command, App& app, Request&& req);

}  // namespace tw
