#include "langdetect/commands.h"

#include "command/arguments.h"
#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

Json language_answer(std::optional<std::string_view> id) {
  return id ? Json(std::string(*id)) : Json(nullptr);
}

Answer detect_language_command(App&, Request& req) {
  TW_ARG(content, read_string_argument("detect_language", "content", req));
  TW_ARG(filename, read_optional_string_argument("detect_language", "filename", req));
  std::optional<std::string_view> name;
  if (filename) name = *filename;
  return Answer::ok(language_answer(detect_language(content, name)));
}

Answer detect_by_filename_command(App&, Request& req) {
  TW_ARG(filename, read_string_argument("detect_by_filename", "filename", req));
  return Answer::ok(language_answer(detect_by_filename(filename)));
}

constexpr Command kCommands[] = {
    sync_command("detect_language", detect_language_command),
    sync_command("detect_by_filename", detect_by_filename_command),
};

}  // namespace

std::span<const Command> detection_commands() { return kCommands; }

}  // namespace tw::langdetect
