// The native formatters change only white space (and, in SQL, the letter case of words): the first half of
// the input is read as JSON with comments, the whole as SQL. Formatted JSON is valid and a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/formatters.h"
#include "transform/jsonc.h"

namespace {

std::string squeezed(std::string_view s, bool fold_case) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    out += fold_case && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::transform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string_view json = text.substr(0, size / 2);
  if (!validate_json_text(json)) {
    const JsonFormatSettings settings{40, (size & 1) != 0, 3, auto_line_break(json)};
    const std::string once = format_jsonc(json, settings).value();
    if (validate_json_text(once) || *format_jsonc(once, settings) != once) std::abort();
    if (squeezed(once, false) != squeezed(json, false)) std::abort();
  }

  const std::string sql = format_sql(text, SqlFormatSettings{});
  if (squeezed(sql, true) != squeezed(text, true)) std::abort();
  return 0;
}
