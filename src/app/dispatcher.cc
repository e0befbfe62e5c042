#include "app/dispatcher.h"

#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

namespace tw {
namespace {

// A handler that throws still answers, so the page never waits on a request nobody will finish.
Answer run_handler(const Command& command, App& app, Request& req) {
  try {
    return command.handler(app, req);
  } catch (const std::exception& e) {
    return Answer::error("Command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return Answer::error("Command " + std::string(command.name) + " failed.");
  }
}

}  // namespace

const Command* find_command(std::string_view name) {
  static const auto* index = [] {
    auto* map = new std::unordered_map<std::string_view, const Command*>();
    for (const Command& c : command_table()) map->emplace(c.name, &c);
    return map;
  }();
  auto it = index->find(name);
  return it == index->end() ? nullptr : it->second;
}

bool dispatch_command(App& app, Request&& req) {
  const Command* command = find_command(req.command);
  if (!command) return false;
  run_command(*command, app, std::move(req));
  return true;
}

void run_command(const Command& command, App& app, Request&& req) {
  if (command.kind == CommandKind::Sync) {
    Request owned = std::move(req);
    owned.responder.answer(run_handler(command, app, owned));
    return;
  }
  auto task = std::make_shared<Request>(std::move(req));
  // If the runtime refuses the task, dropping it answers the page through the responder's destructor.
  app.runtime().spawn([&command, &app, task] { task->responder.answer(run_handler(command, app, *task)); });
}

}  // namespace tw
