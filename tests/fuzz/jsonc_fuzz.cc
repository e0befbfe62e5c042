// The reader of JSON with comments: never crashes, answers the same twice, and accepts strict JSON, both
// as given and as a strict JSON writer prints it again (only the nesting limit may refuse it); the strict
// JSON it gives for a text it accepts reads as strict JSON when the text is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"
#include "transform/json_value.h"
#include "transform/jsonc.h"

namespace {

bool accepted_or_too_deep(const std::optional<std::string>& error) {
  return !error || *error == "Invalid JSON: Maximum nesting depth exceeded" ||
         error->rfind("Invalid JSON: Maximum nesting depth exceeded on line ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = tw::transform::validate_json_text(text);
  if (first != tw::transform::validate_json_text(text)) std::abort();
  std::string strict;
  if (tw::transform::validate_json_text(text, strict) != first) std::abort();
  if (!first && tw::text::is_valid_utf8(text)) {
    tw::transform::JsonReadOptions options;
    options.max_depth = 512;
    options.lone_surrogates_as_replacement = true;
    const auto read = tw::transform::read_strict_json(strict, options);
    // A number beyond a double's range is valid syntax that only the reader of values refuses.
    const auto* error = std::get_if<std::string>(&read);
    if (error && error->find("number out of range") == std::string::npos) std::abort();
  }
  // nlohmann stops reading at a NUL byte as at the end of the text.
  if (text.find('\0') != std::string_view::npos) return 0;
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return 0;
  if (!accepted_or_too_deep(first)) std::abort();
  const std::string printed = parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!accepted_or_too_deep(tw::transform::validate_json_text(printed))) std::abort();
  return 0;
}
