// The YAML reader: never crashes, stays within its alias budget and nesting limit, places every error
// inside the text, and a document it reads, written back as YAML, reads again to the same value and is
// written again to the same text; the value's JSON reads as strict JSON.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/json_value.h"
#include "transform/yaml_json.h"

namespace {

// The end of the text as the reader counts lines: CR, LF and CR LF each end one (as in the editor).
tw::transform::TextPosition yaml_end(std::string_view text) {
  tw::transform::TextPosition at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (b == '\n' || b == '\r') {
      ++at.line;
      at.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::transform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  YamlLimits limits;
  limits.alias_nodes = 10'000;
  limits.alias_bytes = 100'000;
  auto read = read_yaml_document(text, limits);
  if (auto* error = std::get_if<std::string>(&read)) {
    // "... at line L column C": at most one column past the end of the text.
    const auto at = error->rfind(" at line ");
    if (at == std::string::npos) return 0;
    std::size_t line = 0;
    std::size_t column = 0;
    if (std::sscanf(error->c_str() + at, " at line %zu column %zu", &line, &column) != 2) std::abort();
    const TextPosition end = yaml_end(text);
    if (line < 1 || column < 1 || line > end.line || (line == end.line && column > end.column)) std::abort();
    return 0;
  }
  const JsonValue& value = std::get<JsonValue>(read);
  const std::string compact = write_json_compact(value);
  auto strict = read_strict_json(compact);
  if (!std::holds_alternative<JsonValue>(strict) || write_json_compact(std::get<JsonValue>(strict)) != compact) {
    std::abort();
  }
  const std::string yaml = write_yaml_document(value);
  auto again = read_yaml_document(yaml, limits);
  if (!std::holds_alternative<JsonValue>(again) || write_json_compact(std::get<JsonValue>(again)) != compact) {
    std::abort();
  }
  if (write_yaml_document(std::get<JsonValue>(again)) != yaml) std::abort();
  return 0;
}
