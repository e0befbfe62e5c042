/*
 * Serves the commands that run a transformation, cancel a run by its request id and detect a
 * text's indentation. A run's request is checked member by member, registered so that a cancel can
 * reach its flag, and handed to the runtime's blocking call, during which progress events go out
 * on the channel. A replacement text is then sent as numbered chunk events before the answer that
 * gives their count; a message or an error travels in the answer itself. Registering and finishing
 * a run must stay paired around the blocking call.
 */
#include "transform/commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/arguments.h"
#include "transform/catalogue.h"
#include "transform/indent.h"
#include "transform/run.h"
#include "transform/transformation_registry.h"

namespace tw::transform {
namespace {

constexpr char kExecute[] = "execute_transformation";
constexpr char kCancel[] = "cancel_transformation";

// A request that has passed its checks: `action` is a position in the catalogue's table, and
// `request_id` stays 0 when the page gave none or null.
struct TransformationRequest {
  std::size_t action = 0;
  std::string text;
  uint64_t request_id = 0;
  Json params;  // null when none; otherwise an object with "indentConfig" (object or null)
};

std::string request_error(std::string_view cause) { return invalid_argument_message(kExecute, "request", cause); }

// Words a JSON value for the error messages. Scalars are shown with their content, while arrays
// and objects are named by kind only, so a large one doesn't end up in the message.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// A 5 where a string belongs gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// A record's members by name, from an object (other names ignored) or a positional array.
Result<std::vector<Json*>> record_members(Json& value, std::initializer_list<std::string_view> names,
                                          std::string_view record) {
  return read_record_members(value, names, record, true, describe);
}

// Accepts an integer of zero or more, whether it is held as signed or unsigned. -1, 3.0 and "3"
// give nothing, and the caller words the error.
std::optional<uint64_t> as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

// Lists the ids in table order, so the message follows the catalogue without being maintained by
// hand.
std::string unknown_variant(const std::string& id) {
  std::string list;
  for (const Transformation& known : transformations()) {
    list += list.empty() ? "" : ", ";
    list += "`" + std::string(known.id) + "`";
  }
  return "unknown variant `" + id + "`, expected one of " + list;
}

// Builds a fresh object with just the two known members, so later code finds both present: the
// mode as a string, whose value isn't checked here, and the size as a number or null.
Result<Json> read_indent_config(Json& value) {
  auto members = record_members(value, {"indentMode", "indentSize"}, "struct IndentConfig");
  if (!members) return fail(members.error());
  Json* mode = (*members)[0];
  Json* size = (*members)[1];
  if (!mode) return fail(std::string("missing field `indentMode`"));
  if (!mode->is_string()) return fail(invalid_type(*mode, "a string"));
  Json out = Json::object();
  out["indentMode"] = *mode;
  if (size && !size->is_null()) {
    auto n = as_u64(*size);
    // A number that fits 64 bits but not 32 is refused as well.
    if (!n || *n > UINT32_MAX) return fail(invalid_type(*size, "u32"));
    out["indentSize"] = *n;
  } else {
    out["indentSize"] = nullptr;
  }
  return out;
}

// Null stays null, while an empty object becomes one whose "indentConfig" is null. The difference
// reaches the body: the first gives it no params pointer, the second a pointer to the object.
Result<Json> read_params(Json& value) {
  if (value.is_null()) return Json(nullptr);
  auto members = record_members(value, {"indentConfig"}, "struct TransformationParams");
  if (!members) return fail(members.error());
  Json out = Json::object();
  out["indentConfig"] = nullptr;
  if (Json* config = (*members)[0]; config && !config->is_null()) {
    auto read = read_indent_config(*config);
    if (!read) return fail(read.error());
    out["indentConfig"] = std::move(*read);
  }
  return out;
}

// The first member of the three records that the body gave twice (the parsed body kept only the last).
std::optional<std::string> repeated_request_member(const Request& req) {
  // JSON pointers from the root of the body, paired with the name to report. Repeats elsewhere in
  // the body are ignored.
  static const std::pair<std::string_view, std::string_view> kMembers[] = {
      {"/request/actionId", "actionId"},
      {"/request/text", "text"},
      {"/request/requestId", "requestId"},
      {"/request/params", "params"},
      {"/request/params/indentConfig", "indentConfig"},
      {"/request/params/indentConfig/indentMode", "indentMode"},
      {"/request/params/indentConfig/indentSize", "indentSize"},
  };
  // The outer loop follows the request's own list, so the first known repeat there is reported,
  // not the first in kMembers.
  for (const std::string& pointer : req.repeated_members) {
    for (auto [path, name] : kMembers) {
      if (pointer == path) return std::string(name);
    }
  }
  return std::nullopt;
}

// The request's text is moved out of the body: it can be hundreds of MB.
Result<TransformationRequest> read_request(Request& req) {
  Json* body = std::get_if<Json>(&req.body);
  if (!body || !body->is_object()) {
    // Called for its error alone; the fallback text covers the case where it succeeds after all.
    auto probe = read_object_argument(kExecute, "request", req);  // the common error for a bad body
    return fail(probe ? request_error("the arguments are not a JSON object") : probe.error());
  }
  auto it = body->find("request");
  if (it == body->end()) return fail(invalid_argument_message(kExecute, "request",
                                                              "command execute_transformation missing required key request"));
  // Has to ask the request rather than the parsed value, where the earlier of two equal members is
  // already gone. It comes before the members are checked, so a repeat is reported ahead of a
  // wrong type.
  if (auto repeated = repeated_request_member(req)) return fail(request_error("duplicate field `" + *repeated + "`"));
  Json& value = *it;
  auto members = record_members(value, {"actionId", "text", "requestId", "params"}, "struct ExecuteTransformationRequest");
  if (!members) return fail(request_error(members.error().message));
  // Pointers into the body, null for an absent member. The checks below run in the order id, text,
  // request id, params, and the first to fail decides the message.
  auto [action, text, request_id, params] = std::tuple((*members)[0], (*members)[1], (*members)[2], (*members)[3]);
  TransformationRequest out;
  if (!action) return fail(request_error("missing field `actionId`"));
  if (!action->is_string()) return fail(request_error(invalid_type(*action, "a string")));
  auto index = transformation_index(action->get_ref<const std::string&>());
  if (!index) return fail(request_error(unknown_variant(action->get<std::string>())));
  out.action = *index;
  if (!text) return fail(request_error("missing field `text`"));
  if (!text->is_string()) return fail(request_error(invalid_type(*text, "a string")));
  if (request_id && !request_id->is_null()) {
    auto id = as_u64(*request_id);
    if (!id) return fail(request_error(invalid_type(*request_id, "u64")));
    out.request_id = *id;
  }
  if (params) {
    auto read = read_params(*params);
    if (!read) return fail(request_error(read.error().message));
    out.params = std::move(*read);
  }
  // Left until last, so a refused request keeps its text. Afterwards the body's string is no
  // longer usable, though its other members can still be read.
  out.text = std::move(text->get_ref<std::string&>());
  return out;
}

Json progress_event(uint32_t current, uint32_t total) {
  return Json{{"type", "progress"}, {"current", current}, {"total", total}};
}

Json chunk_event(uint32_t index, std::string_view text) {
  return Json{{"type", "chunk"}, {"index", index}, {"text", std::string(text)}};
}

Json level_json(const std::optional<TransformationLevel>& level) {
  return level ? Json(level_name(*level)) : Json(nullptr);
}

// Runs to completion before returning, so the context and its callback may refer to the request,
// the flag and the channel without owning them.
TransformationOutcome execute_transformation_blocking(const TransformationRequest& request,
                                                      const std::atomic<bool>& cancelled, const Channel& channel) {
  TransformationContext ctx{request.text, cancelled, request.params.is_null() ? nullptr : &request.params,
                            [&channel](uint32_t current, uint32_t total) {
                              channel.send(progress_event(current, total));
                            }};
  return run_transformation_body(request.action, ctx);
}

Task<Answer> execute_transformation(App& app, Request& req) {
  auto request = read_request(req);
  if (!request) co_return Answer::error(request.error());
  auto channel = read_channel_argument(kExecute, "onEvent", req, app.event_sink());
  if (!channel) co_return Answer::error(channel.error());
  auto registry = app.state<TransformationRegistry>();
  if (!registry) co_return Answer::error("Transformations are not available.");

  // Started only once the arguments, the channel and the registry are in order, so the early
  // returns above leave no run behind. The shared pointer keeps the cancel flag alive for the body
  // even if the registry lets go of the run.
  std::shared_ptr<TransformationRun> run = registry->start(request->request_id);
  // Capturing locals by reference works because the coroutine waits here, and its frame keeps them
  // alive while it is suspended.
  auto outcome = co_await app.runtime().blocking("transformation task", [&request, &run, &channel] {
    return execute_transformation_blocking(*request, run->cancelled, *channel);
  });
  // Comes before the outcome is examined, so that error returns unregister the run too. The id
  // alone wouldn't single it out, since requests without one all carry 0.
  registry->finish(request->request_id, run.get());

  // Two layers of failure: first the blocking call itself, then a Failure that the body returned.
  if (!outcome) co_return Answer::error(outcome.error());
  if (auto* failure = std::get_if<Failure>(&*outcome)) co_return Answer::error(failure->message);
  if (auto* shown = std::get_if<ShowMessage>(&*outcome)) {
    co_return Answer::ok(Json{{"kind", "show-message"}, {"message", shown->message}, {"level", level_name(shown->level)}});
  }
  // Failures and messages have returned by now, which leaves the replacement text.
  ReplaceText& replaced = std::get<ReplaceText>(*outcome);
  uint32_t count = 0;
  // The chunks are views into replaced.output, which must stay unchanged until the loop ends;
  // chunk_event copies each one. Sending them before the answer lets the receiver compare what it
  // got with chunkCount. An empty text sends none and answers 0.
  for (std::string_view chunk : result_chunks(replaced.output)) channel->send(chunk_event(count++, chunk));
  co_return Answer::ok(Json{{"kind", "replace-text"},
                            {"chunkCount", count},
                            {"message", replaced.message ? Json(*replaced.message) : Json(nullptr)},
                            {"level", level_json(replaced.level)}});
}

// Answers ok with or without a registry, and ignores what the cancel came to, so the page can't
// tell from the answer whether a run was stopped.
Answer cancel_transformation(App& app, Request& req) {
  TW_ARG(request_id, read_u64_argument(kCancel, "requestId", req));
  auto registry = app.state<TransformationRegistry>();
  if (!registry) return Answer::ok();
  registry->cancel(request_id);
  return Answer::ok();
}

Answer editor_detect_indent_command(App&, Request& req) {
  TW_ARG(content, read_string_argument("editor_detect_indent", "content", req));
  const IndentOptions options = detect_indentation(content);
  return Answer::ok(Json{{"useTabs", options.use_tabs}, {"width", options.width}});
}

// Only the transformation is a coroutine; the other two answer without suspending.
constexpr Command kCommands[] = {
    sync_command("editor_detect_indent", editor_detect_indent_command),
    async_command(kExecute, execute_transformation),
    sync_command(kCancel, cancel_transformation),
};

}  // namespace

std::span<const Command> transform_commands() { return kCommands; }

// Cuts the text into views of about kChunkSize bytes without splitting a UTF-8 character. The
// views share the caller's buffer, so it must outlive them; empty text gives no chunks.
std::vector<std::string_view> result_chunks(std::string_view text) {
  std::vector<std::string_view> chunks;
  for (std::size_t start = 0; start < text.size();) {
    // A cut that falls on a continuation byte moves forward to the next character, so a chunk of
    // valid UTF-8 can run up to three bytes over. If the size were 4, "abc€" would be one chunk of
    // 6 bytes.
    std::size_t end = std::min(start + kChunkSize, text.size());
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    chunks.push_back(text.substr(start, end - start));
    start = end;
  }
  return chunks;
}

}  // namespace tw::transform
