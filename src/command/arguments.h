// Readers of command arguments. Every handler reads its inputs through these, so one command's
// argument errors look like every other's: they name the key and the command.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/bridge.h"

namespace tw {

// A non-negative whole JSON number that fits in 64 unsigned bits; 1.0, -1, "1", true and null fail.
Result<uint64_t> read_u64_argument(std::string_view command, std::string_view key, const Request& req);
// As above, or absent: the key left out and null both give none.
Result<std::optional<uint64_t>> read_optional_u64_argument(std::string_view command, std::string_view key,
                                                           const Request& req);
Result<std::string> read_string_argument(std::string_view command, std::string_view key, const Request& req);
// The same, moving the string out of the request's body: for texts of many megabytes that the
// command reads once. The request no longer holds the value afterwards.
Result<std::string> take_string_argument(std::string_view command, std::string_view key, Request& req);
Result<std::optional<std::string>> read_optional_string_argument(std::string_view command,
                                                                 std::string_view key, const Request& req);
Result<bool> read_bool_argument(std::string_view command, std::string_view key, const Request& req);
// How an argument error names a value's JSON type ("negative integer -1", "string", "null").
std::string describe_argument_value(const Json& value);
// The invalid-argument error of a command's key, with the reader's cause.
std::string invalid_argument_message(std::string_view command, std::string_view key, std::string_view cause);
// A per-call channel the page passed under the key ({"__tarnwickChannel": id}); messages go to the caller's window.
Result<Channel> read_channel_argument(std::string_view command, std::string_view key, const Request& req,
                                      std::shared_ptr<EventSink> sink);
// A JSON object, read field by field by the owning command.
Result<Json> read_object_argument(std::string_view command, std::string_view key, const Request& req);

// The members of a nested record inside the arguments (a mutation, a request), in the order of `names`:
// from an object by name (other names ignored, a missing one nullptr) or, when `positional`, from an
// array of at most that many elements. `describe` words the value in the error for anything else, as the
// record's command has always worded it. `J` is Json or const Json.
template <class J>
Result<std::vector<J*>> read_record_members(J& value, std::initializer_list<std::string_view> names,
                                           std::string_view record, bool positional,
                                           std::string (*describe)(const Json&)) {
  std::vector<J*> members(names.size(), nullptr);
  if (value.is_object()) {
    std::size_t i = 0;
    for (std::string_view name : names) {
      auto it = value.find(name);
      if (it != value.end()) members[i] = &*it;
      ++i;
    }
    return members;
  }
  if (positional && value.is_array()) {
    if (value.size() > names.size()) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + std::string(record) + " with " +
                  std::to_string(names.size()) + " elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) members[i] = &value[i];
    return members;
  }
  return fail("invalid type: " + describe(value) + ", expected " + std::string(record));
}

}  // namespace tw

// Reads an argument or answers the reader's error from the enclosing handler.
#define TW_ARG(var, expr)                                      \
  auto var##_result = (expr);                                  \
  if (!var##_result) return ::tw::Answer::error(var##_result.error()); \
  auto var = std::move(var##_result).value()
