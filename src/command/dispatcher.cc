#include "command/dispatcher.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace tw {
namespace {

Answer thrown(const Command& command, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return Answer::error("Command " + std::string(command.name) + " failed: " + ex.what());
  } catch (...) {
    return Answer::error("Command " + std::string(command.name) + " failed.");
  }
}

// A handler that throws still answers, so the page never waits on a request nobody will finish.
Answer run_sync(const Command& command, App& app, Request& req) {
  try {
    return command.sync(app, req);
  } catch (...) {
    return thrown(command, std::current_exception());
  }
}

// The request lives in this frame until its answer is sent.
Task<void> run_async(const Command& command, App& app, Request req) {
  Answer answer;
  std::exception_ptr error;
  try {
    answer = co_await command.async(app, req);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) answer = thrown(command, error);
  req.responder.answer(std::move(answer));
}

}  // namespace

CommandIndex::CommandIndex(std::span<const Command> commands) {
  for (const Command& c : commands) by_name_.emplace(c.name, &c);
}

const Command* CommandIndex::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

bool CommandIndex::dispatch(App& app, Request&& req) const {
  const Command* command = find(req.command);
  if (!command) return false;
  // One count for the process, whichever list a request went through.
  static std::atomic<std::uint64_t> dispatched{0};
  req.sequence = ++dispatched;
  run_command(*command, app, std::move(req));
  return true;
}

void run_command(const Command& command, App& app, Request&& req) {
  if (command.kind == CommandKind::Sync) {
    Request owned = std::move(req);
    owned.responder.answer(run_sync(command, app, owned));
    return;
  }
  // If the runtime refuses the task, dropping it answers the page through the responder's destructor.
  app.runtime().spawn(run_async(command, app, std::move(req)));
}

}  // namespace tw
