// The formatter transformations and the native formatters behind JSON and SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transform/run.h"

namespace tw::transform {

// The line break that ends the text's last line: "\r\n" when that is CR LF, else "\n" (also for no line break).
std::string_view auto_line_break(std::string_view text);

struct JsonFormatSettings {
  uint32_t line_width = 120;
  bool use_tabs = false;
  uint32_t indent_width = 2;
  std::string_view line_break = "\n";
};

// Lays out JSON with comments and trailing commas, keeping both. Objects take one member a line; an array of
// plain values stays on one line while it fits the line width. Ends with a line break.
// REQUIRES: validate_json_text(text) accepted the text.
// Nullopt when the output would be longer than `limit`; nothing is allocated then.
std::optional<std::string> format_jsonc(std::string_view text, const JsonFormatSettings& settings,
                                        std::size_t limit = kOutputLimit);

struct SqlFormatSettings {
  bool use_tabs = false;
  uint32_t indent_width = 2;
  bool uppercase = true;
  uint32_t lines_between_queries = 1;
  std::string_view line_break = "\n";
};

// Lays out SQL statement by statement from its tokens; accepts any text. A non-empty result ends with a line
// break.
std::string format_sql(std::string_view text, const SqlFormatSettings& settings);

TransformationOutcome transform_json_format(TransformationContext& ctx);
TransformationOutcome transform_sql_format(TransformationContext& ctx);

// Settings of the formatters that run in tarnwick-formatter. Widths above 255 are clamped; the line-break
// kind ("lf" or "crlf") is the text's own (auto_line_break).
Json typescript_formatter_config(bool use_tabs, uint32_t width, std::string_view text);
Json css_formatter_options(bool use_tabs, uint32_t width, std::string_view text);
Json html_formatter_options(bool use_tabs, uint32_t width, std::string_view text);

TransformationOutcome transform_javascript_format(TransformationContext& ctx);
TransformationOutcome transform_typescript_format(TransformationContext& ctx);
TransformationOutcome transform_css_format(TransformationContext& ctx);
TransformationOutcome transform_yaml_format(TransformationContext& ctx);
TransformationOutcome transform_markdown_format(TransformationContext& ctx);
TransformationOutcome transform_toml_format(TransformationContext& ctx);
TransformationOutcome transform_html_format(TransformationContext& ctx);
TransformationOutcome transform_svelte_format(TransformationContext& ctx);
TransformationOutcome transform_json_to_typescript(TransformationContext& ctx);

}  // namespace tw::transform
