#include "langdetect/commands.h"

#include "command/arguments.h"
#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

Json language_answer(std::optional<std::string_view> id) {
  return id ? Json(std::string(*id)) : Json(nullptr);
}

// Off the main loop: a call scores up to 50 KB against every profile, and the first call of a process may
// wait for the background warm-up to finish building the pattern lists.
Task<Answer> detect_language_command(App& app, Request& req) {
  auto content = take_string_argument("detect_language", "content", req);
  if (!content) co_return Answer::error(content.error());
  auto filename = read_optional_string_argument("detect_language", "filename", req);
  if (!filename) co_return Answer::error(filename.error());
  auto detection = app.runtime().blocking("language detection task", [&content, &filename] {
    std::optional<std::string_view> name;
    if (*filename) name = **filename;
    return language_answer(detect_language(*content, name));
  });
  auto answer = co_await detection;
  if (!answer) co_return Answer::error(answer.error());
  co_return Answer::ok(std::move(*answer));
}

Answer detect_by_filename_command(App&, Request& req) {
  TW_ARG(filename, read_string_argument("detect_by_filename", "filename", req));
  return Answer::ok(language_answer(detect_by_filename(filename)));
}

constexpr Command kCommands[] = {
    async_command("detect_language", detect_language_command),
    sync_command("detect_by_filename", detect_by_filename_command),
};

}  // namespace

std::span<const Command> detection_commands() { return kCommands; }

}  // namespace tw::langdetect
