#include "platform/bridge.h"

#include <set>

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

namespace {

std::string pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

ParsedBody parse_request_body(std::string_view text) {
  struct Frame {
    std::string pointer;
    bool object = false;
    std::set<std::string> keys;
    std::string key;    // the member being read (objects)
    std::size_t index = 0;  // the next element's index (arrays)
  };
  ParsedBody out;
  std::vector<Frame> frames;
  // The pointer of the value that starts now inside the innermost container.
  auto child_pointer = [&frames]() -> std::string {
    if (frames.empty()) return "";
    Frame& top = frames.back();
    if (top.object) return top.pointer + "/" + pointer_token(top.key);
    return top.pointer + "/" + std::to_string(top.index++);
  };
  Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        Frame frame;
        frame.pointer = child_pointer();
        frame.object = event == Json::parse_event_t::object_start;
        frames.push_back(std::move(frame));
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!frames.empty() && parsed.is_string()) {
          Frame& top = frames.back();
          top.key = parsed.get<std::string>();
          if (!top.keys.insert(top.key).second) out.repeated_members.push_back(top.pointer + "/" + pointer_token(top.key));
        }
        break;
      case Json::parse_event_t::value:
        if (!frames.empty() && !frames.back().object) ++frames.back().index;
        break;
    }
    return true;
  };
  out.value = Json::parse(text, callback, false);
  return out;
}

}  // namespace tw
