#include "markdown/commands/about_link_commands.h"

#include <string>

#include "command/arguments.h"
#include "markdown/about_links.h"
#include "platform/services.h"

namespace tw::markdown {
namespace {

std::string unknown_target(const Json& value) {
  std::string cause = value.is_string() ? "unknown variant `" + value.get<std::string>() + "`"
                                        : "invalid type: " + std::string(value.type_name());
  cause += ", expected one of `license`, `releases`, `releaseNotes`, `repository`";
  return "Invalid arguments for command open_about_link: key target: " + cause + ".";
}

Answer open_about_link_command(App& app, Request& req) {
  const Json* body = req.json_body();
  if (!body || !body->is_object() || !body->contains("target")) {
    return Answer::error("Invalid arguments for command open_about_link: key target: command open_about_link "
                         "missing required key target.");
  }
  const Json& raw = (*body)["target"];
  const auto target = parse_about_link_target(raw);
  if (!target) return Answer::error(unknown_target(raw));
  TW_ARG(version, read_optional_string_argument("open_about_link", "version", req));

  Result<std::string> url = about_link_url(*target, version);
  if (!url) return Answer::error(url.error());
  Opener* opener = app.services() ? app.services()->opener : nullptr;
  if (!opener) return Answer::error("Failed to open project link: no opener is available.");
  if (Status opened = opener->open_url(*url); !opened) {
    return Answer::error("Failed to open project link: " + opened.error().message);
  }
  return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    sync_command("open_about_link", open_about_link_command),
};

}  // namespace

std::span<const Command> about_link_commands() { return kCommands; }

}  // namespace tw::markdown
