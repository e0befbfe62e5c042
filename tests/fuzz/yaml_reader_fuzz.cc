// The YAML reader: never crashes, stays within its alias budget and nesting limit, and a document it
// reads, written back as YAML, reads again to the same value; the value's JSON reads as strict JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/json_value.h"
#include "transform/yaml_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::transform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  YamlLimits limits;
  limits.alias_nodes = 10'000;
  limits.alias_bytes = 100'000;
  auto read = read_yaml_document(text, limits);
  if (std::holds_alternative<std::string>(read)) return 0;
  const JsonValue& value = std::get<JsonValue>(read);
  const std::string compact = write_json_compact(value);
  auto strict = read_strict_json(compact);
  if (!std::holds_alternative<JsonValue>(strict) || write_json_compact(std::get<JsonValue>(strict)) != compact) {
    std::abort();
  }
  auto yaml = write_yaml_document(value);
  if (yaml.index() != 0) std::abort();
  auto again = read_yaml_document(std::get<0>(yaml), limits);
  if (!std::holds_alternative<JsonValue>(again) || write_json_compact(std::get<JsonValue>(again)) != compact) {
    std::abort();
  }
  return 0;
}
