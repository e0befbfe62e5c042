/*
 * Answers the page's questions about the application and the machine's memory, and accepts two
 * menu notifications that change nothing here. The handlers are synchronous and keep no state
 * between calls; the table at the end ties them to the names the page uses.
 */
#include "app/commands/app_info_commands.h"

#include <utility>

#include "app/app_info.h"
#include "command/arguments.h"

namespace tw {
namespace {

Answer get_app_info(App& app, Request&) {
  const PackageInfo& package = app.context().package;
  Json out = Json::object();
  out["appName"] = package.name;
  out["appVersion"] = version_text(package.version);
  out["updatePolicy"] = "self-update";
  return Answer::ok(std::move(out));
}

Answer get_memory_info(App&, Request&) {
  auto info = read_memory_info();
  // A failed reading becomes an error answer, so the page never gets made-up zero figures.
  if (!info) return Answer::error("GlobalMemoryStatusEx failed");
  Json out = Json::object();
  out["available"] = info->available;
  out["used"] = info->used;
  return Answer::ok(std::move(out));
}

// The window draws its own menus, so these notifications only validate their argument.
Answer set_menu_word_wrap(App&, Request& req) {
  TW_ARG(checked, read_bool_argument("set_menu_word_wrap", "checked", req));
  (void)checked;
  // Success carries no value; the argument that was read goes no further.
  return Answer::ok();
}

Answer set_menu_save_enabled(App&, Request& req) {
  TW_ARG(enabled, read_bool_argument("set_menu_save_enabled", "enabled", req));
  (void)enabled;
  return Answer::ok();
}

constexpr Command kCommands[] = {
    sync_command("get_app_info", get_app_info),
    sync_command("get_memory_info", get_memory_info),
    sync_command("set_menu_save_enabled", set_menu_save_enabled),
    sync_command("set_menu_word_wrap", set_menu_word_wrap),
};

}  // namespace

std::span<const Command> app_info_commands() { return kCommands; }

}  // namespace tw
