// Apart from the recorders, so that a program that only records events links no command list.
#include "command/dispatcher.h"
#include "platform/headless/headless.h"

namespace tw {

CallResult call_command(App& app, const std::string& command, Json args, const std::string& window) {
  AnswerSlot slot;
  Request req = make_request(command, std::move(args), slot, window);
  bool handled = dispatch_command(app, std::move(req));
  if (!handled) req.responder.answer(Answer::error(command_not_found_message(command)));
  return {handled, slot.wait()};
}

}  // namespace tw
