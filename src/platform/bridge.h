// What travels between the page and the core: requests, their one answer, channels and events.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tw {

// Objects keep their keys in insertion order: answers are written with their fields in a fixed order.
using Json = nlohmann::ordered_json;
// A raw-byte request body. A type of its own: JSON converts implicitly to strings, so a plain string
// beside Json in one variant would capture JSON bodies.
struct Bytes {
  std::string data;  // not necessarily text; a string so large bodies move instead of being copied
};

// The JSON text of a value as the page receives it. Floating-point numbers are spelled by the shortest
// round trip, always with a decimal point or an exponent and without exponent padding or "+" ("4.0",
// "0.15", "1e-7", "1e20"); everything else as the JSON library writes it (invalid UTF-8 replaced).
std::string json_text(const Json& value);
// The spelling of one finite double by that rule.
std::string float_json_text(double value);

// The one answer a request gets: a JSON value, raw bytes, or an error value (a message string, or an
// object where a command has structured errors). An error answered from an Error keeps its kind beside
// the value, so the page can act on the kind while the value stays the message.
struct Answer {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  Json json;
  std::string bytes;  // raw bytes of a Kind::Bytes answer
  ErrorKind error_kind = ErrorKind::kGeneral;

  static Answer ok(Json value = nullptr) { return {Kind::Json, std::move(value), {}, ErrorKind::kGeneral}; }
  static Answer raw(std::string data) { return {Kind::Bytes, nullptr, std::move(data), ErrorKind::kGeneral}; }
  static Answer error(Json value) { return {Kind::Error, std::move(value), {}, ErrorKind::kGeneral}; }
  static Answer error(std::string message) { return error(Json(std::move(message))); }
  static Answer error(const char* message) { return error(Json(message)); }
  static Answer error(Error e) { return {Kind::Error, Json(std::move(e.message)), {}, e.kind}; }
  bool is_error() const { return kind == Kind::Error; }
};

// The response header that names an error answer's kind (error_kind_name), so the page can act on the
// kind while the body stays the message other callers read.
inline constexpr const char* kErrorKindHeader = "Tarnwick-Error-Kind";

// An answer as it leaves over HTTP: status, content type, body and any headers beside them.
struct AnswerResponse {
  int status = 200;
  const char* content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};
AnswerResponse answer_response(Answer answer);

// One-shot channel back to the page. The sink finishes the answer on the main loop (the bridge's
// business). A responder that is dropped unanswered still answers, because an aborted fetch is never
// reported to the core and the page would wait forever.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  Responder(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept { *this = std::move(other); }
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Answers once; later calls are ignored.
  void answer(Answer a);
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  std::string command_;
  Sink sink_;
};

// A request as the dispatcher receives it from the bridge.
struct Request {
  std::string command;
  std::string window = "main";
  std::variant<Json, Bytes> body = Json::object();
  std::map<std::string, std::string> headers;  // names in lower case
  // JSON pointers of object members the body gave more than once ("/request/actionId"); the parsed
  // body keeps the last. Commands whose records refuse a repeated member read this.
  std::vector<std::string> repeated_members;
  Responder responder;
  // Position among every request dispatched in this process, given in dispatch order (0 when a test
  // runs a handler directly). Asynchronous handlers start on the pool in any order; commands where the
  // newest request wins compare this instead of who started first.
  std::uint64_t sequence = 0;

  bool has_bytes_body() const { return std::holds_alternative<Bytes>(body); }
  const Json* json_body() const { return std::get_if<Json>(&body); }
};

// A JSON request body as the bridge reads it: the value (discarded when the text is not JSON) and the
// pointers of members given more than once.
struct ParsedBody {
  Json value;
  std::vector<std::string> repeated_members;
};
ParsedBody parse_request_body(std::string_view text);

// Core -> page messages. Implementations deliver on the main loop, in call order.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Emits to one window, or to every window when `window` is empty.
  virtual void emit(const std::string& event, const Json& payload, const std::string& window) = 0;
  // Sends one message over a per-call channel of a window.
  virtual void channel_send(const std::string& window, uint64_t channel_id, const Json& message) = 0;
};

// A per-call channel the page created and passed as an argument; messages arrive in send order.
class Channel {
 public:
  Channel(std::shared_ptr<EventSink> sink, std::string window, uint64_t id)
      : sink_(std::move(sink)), window_(std::move(window)), id_(id) {}
  void send(const Json& message) const { sink_->channel_send(window_, id_, message); }
  uint64_t id() const { return id_; }

 private:
  std::shared_ptr<EventSink> sink_;
  std::string window_;
  uint64_t id_;
};

}  // namespace tw

namespace tw {

// The bridge's own refusals; each names the command.
inline std::string command_not_found_message(const std::string& command) {
  return "Command " + command + " not found";
}
inline std::string command_not_allowed_message(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

}  // namespace tw
