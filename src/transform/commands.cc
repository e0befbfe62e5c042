#include "transform/commands.h"

#include "command/arguments.h"
#include "transform/indent.h"

namespace tw::transform {
namespace {

Answer editor_detect_indent_command(App&, Request& req) {
  TW_ARG(content, read_string_argument("editor_detect_indent", "content", req));
  const IndentOptions options = detect_indentation(content);
  return Answer::ok(Json{{"useTabs", options.use_tabs}, {"width", options.width}});
}

constexpr Command kCommands[] = {
    sync_command("editor_detect_indent", editor_detect_indent_command),
};

}  // namespace

std::span<const Command> transform_commands() { return kCommands; }

}  // namespace tw::transform
