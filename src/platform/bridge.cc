#include "platform/bridge.h"

namespace tw {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) answer(Answer::error("Command " + command_ + " was replaced before it answered."));
    command_ = std::move(other.command_);
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) answer(Answer::error("Command " + command_ + " ended without an answer."));
}

void Responder::answer(Answer a) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(a));
}

}  // namespace tw
