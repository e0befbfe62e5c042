/*
 * Turns one key of a request's JSON body into a typed value, or into an invalid-argument error
 * that names the command and the key. lookup finds the raw value, read_optional passes it through
 * an accept function for the wanted type, and required turns an empty result into an error; most
 * public readers are combinations of these three. The channel reader works on lookup directly, and
 * take_string_argument tries a move before it falls back to the copying reader. No state is kept
 * between calls.
 */
#include "command/arguments.h"

namespace tw {
namespace {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view cause) {
  return "Invalid arguments for command " + std::string(command) + ": key " + std::string(key) + ": " +
         std::string(cause) + ".";
}

Error invalid_args(std::string_view command, std::string_view key, std::string_view cause) {
  return Error(ErrorKind::kInvalidArgument, invalid_args_text(command, key, cause));
}

}  // namespace

// The JSON parser stores non-negative integers as unsigned and negative ones as signed, so 7 gives
// "integer 7", -1 gives "negative integer -1" and 1.0 gives "number 1.0". Strings, arrays and
// objects are named by type alone, which keeps their content out of error messages.
std::string describe_argument_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean " + v.dump();
    case Json::value_t::number_float: return "number " + v.dump();
    case Json::value_t::number_integer: return "negative integer " + v.dump();
    case Json::value_t::number_unsigned: return "integer " + v.dump();
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

namespace {

// The value under the key: absent (nullptr) when the key is left out; an error for a bytes body.
Result<const Json*> lookup(std::string_view command, std::string_view key, const Request& req) {
  const Json* body = req.json_body();
  if (!body) {
    return fail(ErrorKind::kInvalidArgument, "Command " + std::string(command) + " expected a value for key " +
                                                 std::string(key) + " but the call used a bytes payload.");
  }
  if (!body->is_object()) return fail(invalid_args(command, key, "the arguments are not a JSON object"));
  auto it = body->find(key);
  if (it == body->end()) return static_cast<const Json*>(nullptr);
  // Points into the body itself, so it holds only while the request's body stays alive and
  // unchanged.
  return &*it;
}

// For command c and key k the full text is "Invalid arguments for command c: key k: command c
// missing required key k."
Error missing(std::string_view command, std::string_view key) {
  return invalid_args(command, key, "command " + std::string(command) + " missing required key " +
                                        std::string(key));
}

// accept refuses a value by returning an empty optional, and expected then ends the message: a
// string where a boolean is wanted gives "invalid type: string, expected a boolean".
template <class T, class Accept>
Result<std::optional<T>> read_optional(std::string_view command, std::string_view key, const Request& req,
                                       std::string_view expected, Accept accept) {
  auto found = lookup(command, key, req);
  if (!found) return fail(found.error());
  const Json* v = *found;
  // Absent and null succeed as empty before accept is asked, so accept functions need no null
  // case.
  if (!v || v->is_null()) return std::optional<T>();
  if (auto value = accept(*v)) return std::optional<T>(std::move(*value));
  return fail(invalid_args(command, key,
                           "invalid type: " + describe_argument_value(*v) + ", expected " + std::string(expected)));
}

template <class T>
Result<T> required(Result<std::optional<T>> r, std::string_view command, std::string_view key,
                   const Request& req, std::string_view expected) {
  if (!r) return fail(r.error());
  // r is this function's own parameter, so a long string or a large object is moved on instead of
  // copied again.
  if (r->has_value()) return std::move(**r);
  // Absent or null: absent keys and explicit nulls get different causes.
  auto found = lookup(command, key, req);
  // The empty optional no longer tells the two cases apart, so the key is looked up again, on this
  // failing path only. A null pointer means absent; any other value here can only be JSON null.
  if (found.ok() && *found == nullptr) return fail(missing(command, key));
  return fail(invalid_args(command, key, "invalid type: null, expected " + std::string(expected)));
}

constexpr std::string_view kU64 = "a non-negative integer of at most 64 bits";

// An integer above 2^64-1 is parsed as a float, which fails both tests, so it is refused rather
// than wrapped.
std::optional<uint64_t> accept_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // Values built in code rather than parsed are signed even when non-negative.
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}
std::optional<std::string> accept_string(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}
std::optional<bool> accept_bool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}
// Copies the whole object, so the result does not depend on the request's lifetime.
std::optional<Json> accept_object(const Json& v) {
  if (v.is_object()) return v;
  return std::nullopt;
}

}  // namespace

Result<std::optional<uint64_t>> read_optional_u64_argument(std::string_view command, std::string_view key,
                                                           const Request& req) {
  return read_optional<uint64_t>(command, key, req, kU64, accept_u64);
}

Result<uint64_t> read_u64_argument(std::string_view command, std::string_view key, const Request& req) {
  return required(read_optional_u64_argument(command, key, req), command, key, req, kU64);
}

Result<std::optional<std::string>> read_optional_string_argument(std::string_view command,
                                                                 std::string_view key, const Request& req) {
  return read_optional<std::string>(command, key, req, "a string", accept_string);
}

Result<std::string> read_string_argument(std::string_view command, std::string_view key, const Request& req) {
  // The expected text must match the one in read_optional_string_argument: that one words a wrong
  // type, this one words null.
  return required(read_optional_string_argument(command, key, req), command, key, req, "a string");
}

Result<std::string> take_string_argument(std::string_view command, std::string_view key, Request& req) {
  if (auto* body = std::get_if<Json>(&req.body); body != nullptr && body->is_object()) {
    auto it = body->find(key);
    // The key stays in the body with a moved-from string, so a later read of it succeeds with
    // unspecified text instead of reporting a missing key.
    if (it != body->end() && it->is_string()) return std::move(it->get_ref<std::string&>());
  }
  // Absent, null, wrongly typed and bytes bodies all end here, so their errors are worded exactly
  // as in the copying reader.
  return read_string_argument(command, key, req);
}

Result<bool> read_bool_argument(std::string_view command, std::string_view key, const Request& req) {
  return required(read_optional<bool>(command, key, req, "a boolean", accept_bool), command, key, req,
                  "a boolean");
}

std::string invalid_argument_message(std::string_view command, std::string_view key, std::string_view cause) {
  return invalid_args_text(command, key, cause);
}

Result<Channel> read_channel_argument(std::string_view command, std::string_view key, const Request& req,
                                      std::shared_ptr<EventSink> sink) {
  auto found = lookup(command, key, req);
  if (!found) return fail(found.error());
  // Only an absent key counts as missing; null goes on and fails as "invalid type: null, expected
  // a channel".
  if (!*found) return fail(missing(command, key));
  const Json& v = **found;
  if (v.is_object()) {
    auto it = v.find("__tarnwickChannel");
    if (it != v.end()) {
      // An id such as -1 or "3" is refused here and falls through to the error below, which then
      // describes the outer value as "object".
      if (auto id = accept_u64(*it)) return Channel(std::move(sink), req.window, *id);
    }
  }
  return fail(invalid_args(command, key, "invalid type: " + describe_argument_value(v) + ", expected a channel"));
}

Result<Json> read_object_argument(std::string_view command, std::string_view key, const Request& req) {
  return required(read_optional<Json>(command, key, req, "an object", accept_object), command, key, req,
                  "an object");
}

}  // namespace tw
