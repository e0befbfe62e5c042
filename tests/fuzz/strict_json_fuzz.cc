// The strict JSON reader: never crashes, and what it reads writes back to a fixed point: the compact text
// of a value reads back to a value with the same compact and pretty texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::transform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = read_strict_json(text);
  if (std::holds_alternative<std::string>(first)) {
    if (std::get<std::string>(first).find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string compact = write_json_compact(std::get<JsonValue>(first));
  const std::string pretty = write_json_pretty(std::get<JsonValue>(first), "  ");
  auto again = read_strict_json(compact);
  if (!std::holds_alternative<JsonValue>(again)) std::abort();
  if (write_json_compact(std::get<JsonValue>(again)) != compact) std::abort();
  auto from_pretty = read_strict_json(pretty);
  if (!std::holds_alternative<JsonValue>(from_pretty)) std::abort();
  if (write_json_compact(std::get<JsonValue>(from_pretty)) != compact) std::abort();
  return 0;
}
