// The formatters that run in tarnwick-formatter: settings, the request to the host, and its answer.
#include <algorithm>

#include "transform/formatter_host.h"
#include "transform/formatters.h"
#include "transform/indent.h"
#include "transform/json_typescript.h"

namespace tw::transform {
namespace {

// Sends text to FormatterHost with a JSON request that names a formatter and its settings, then
// turns the answer into a TransformationOutcome. Where a formatter takes indentation, it is
// resolved from the parameters and the text and put in the request; run_in_host then maps the
// answer. The JSON to TypeScript transform instead gives json_to_typescript a callback that maps
// the answer itself. The line break setting follows the last line feed alone, so "a\r\nb\n" counts
// as "lf".
std::string_view line_break_kind(std::string_view text) { return auto_line_break(text) == "\r\n" ? "crlf" : "lf"; }

// The texts that differ per language. The prefix is joined to a Rejected answer only, as in
// "Invalid CSS: " plus the host's text; the other failures carry no prefix.
struct Messages {
  const char* done;
  const char* already;
  const char* failure_prefix;
};

// Takes the finished request apart from the text: only the settings are dumped to JSON, and
// ctx.text is passed beside them.
TransformationOutcome run_in_host(TransformationContext& ctx, const Json& request, const Messages& m) {
  const HostAnswer answer = FormatterHost::shared().format(request.dump(), ctx.text, ctx.cancelled);
  // Text is the one kind that leaves the switch, so the code after it can take answer.text as
  // formatted output. A new kind needs its own return here, or its text would be treated as a
  // result.
  switch (answer.kind) {
    case HostAnswer::Kind::Text: break;
    case HostAnswer::Kind::Rejected: return Failure{m.failure_prefix + answer.text};
    case HostAnswer::Kind::Cancelled: return Failure{kCancelledMessage};
    // Passed on without the prefix, so this message does not call the input invalid.
    case HostAnswer::Kind::Failed: return Failure{answer.text};
  }
  return transformation_outcome(ctx, answer.text, m.done, m.already);
}

// Shared by JavaScript and TypeScript, which both use the "typescript" formatter. Within the
// request, the file name is what tells them apart.
TransformationOutcome format_script(TransformationContext& ctx, const char* file_name, const Messages& m) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  const Json request = {{"formatter", "typescript"},
                        {"fileName", file_name},
                        {"config", typescript_formatter_config(indent.use_tabs, indent.width, ctx.text)}};
  return run_in_host(ctx, request, m);
}

}  // namespace

// Also serves TOML and the scripts of Svelte. The line break kind comes from `text`, so pass the
// text that will be formatted, not some other source.
Json typescript_formatter_config(bool use_tabs, uint32_t width, std::string_view text) {
  // Widths over 255 are clamped, so 300 becomes 255. The explicit uint32_t is needed because the
  // literal is an int and std::min could not deduce one type.
  return {{"indentWidth", std::min<uint32_t>(width, 255)},
          {"useTabs", use_tabs},
          {"lineWidth", 120},
          {"newLineKind", line_break_kind(text)}};
}

// Same values as the TypeScript settings under other keys: printWidth and endOfLine in place of
// lineWidth and newLineKind. The two objects are therefore not interchangeable.
Json css_formatter_options(bool use_tabs, uint32_t width, std::string_view text) {
  return {{"useTabs", use_tabs},
          {"indentWidth", std::min<uint32_t>(width, 255)},
          {"printWidth", 120},
          {"endOfLine", line_break_kind(text)}};
}

Json html_formatter_options(bool use_tabs, uint32_t width, std::string_view text) {
  return {{"useTabs", use_tabs},
          {"indentWidth", std::min<uint32_t>(width, 255)},
          {"printWidth", 120},
          {"endOfLine", line_break_kind(text)}};
}

TransformationOutcome transform_javascript_format(TransformationContext& ctx) {
  return format_script(ctx, "file.js",
                       {"Formatted JavaScript.", "JavaScript is already formatted.", "Invalid JavaScript: "});
}

TransformationOutcome transform_typescript_format(TransformationContext& ctx) {
  return format_script(ctx, "file.ts",
                       {"Formatted TypeScript.", "TypeScript is already formatted.", "Invalid TypeScript: "});
}

// The generated declaration is laid out by the same TypeScript formatter as typescript.format.
TransformationOutcome transform_json_to_typescript(TransformationContext& ctx) {
  // The callback formats `source`, the text that json_to_typescript hands it, so the line break
  // kind is read from there and not from ctx.text. Of ctx it uses only the cancellation state.
  return json_to_typescript(ctx, [&ctx](std::string_view source, std::string_view file_name, IndentOptions indent) {
    const Json request = {{"formatter", "typescript"},
                          {"fileName", file_name},
                          {"config", typescript_formatter_config(indent.use_tabs, indent.width, source)}};
    const HostAnswer answer = FormatterHost::shared().format(request.dump(), source, ctx.cancelled);
    TypeScriptFormatting result;
    // Exactly one of `formatted` and `error` is assigned. Rejected and Failed share the last
    // branch, without an "Invalid" prefix, because the rejected text is not the user's own input.
    if (answer.kind == HostAnswer::Kind::Text) result.formatted = answer.text;
    else if (answer.kind == HostAnswer::Kind::Cancelled) result.error = kCancelledMessage;
    else result.error = answer.text;
    return result;
  });
}

TransformationOutcome transform_css_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  const Json request = {{"formatter", "css"},
                        {"syntax", "css"},
                        {"config", css_formatter_options(indent.use_tabs, indent.width, ctx.text)}};
  return run_in_host(ctx, request, {"Formatted CSS.", "CSS is already formatted.", "Invalid CSS: "});
}

TransformationOutcome transform_yaml_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // Only the width is used below; a resolved use_tabs is dropped.
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // YAML is always indented with spaces.
  const Json request = {{"formatter", "yaml"},
                        {"config",
                         {{"indentWidth", std::min<uint32_t>(indent.width, 255)},
                          {"printWidth", 120},
                          {"endOfLine", line_break_kind(ctx.text)}}}};
  return run_in_host(ctx, request, {"Formatted YAML.", "YAML is already formatted.", "Invalid YAML: "});
}

TransformationOutcome transform_markdown_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // No indentation here: Markdown's layout does not follow it. Code blocks keep their text (keepCode).
  const Json request = {{"formatter", "markdown"},
                        {"config", {{"lineWidth", 120}, {"newLineKind", line_break_kind(ctx.text)}}}};
  return run_in_host(ctx, request, {"Formatted Markdown.", "Markdown is already formatted.", "Invalid Markdown: "});
}

TransformationOutcome transform_toml_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // Reuses the TypeScript settings builder for its key names; the formatter and file name select
  // TOML.
  const Json request = {{"formatter", "toml"},
                        {"fileName", "file.toml"},
                        {"config", typescript_formatter_config(indent.use_tabs, indent.width, ctx.text)}};
  return run_in_host(ctx, request, {"Formatted TOML.", "TOML is already formatted.", "Invalid TOML: "});
}

// Script and style contents keep their text.
TransformationOutcome transform_html_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  const Json request = {{"formatter", "html"},
                        {"config", html_formatter_options(indent.use_tabs, indent.width, ctx.text)}};
  return run_in_host(ctx, request, {"Formatted HTML.", "HTML is already formatted.", "Invalid HTML: "});
}

// Scripts go through the JavaScript and TypeScript settings and styles through the CSS options, all from the
// same indentation; a block that fails fails the run.
TransformationOutcome transform_svelte_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // Three settings objects travel in one request, all with the same width, tab choice and line
  // break kind, so markup, scripts and styles agree.
  const Json request = {{"formatter", "svelte"},
                        {"config", html_formatter_options(indent.use_tabs, indent.width, ctx.text)},
                        {"script", typescript_formatter_config(indent.use_tabs, indent.width, ctx.text)},
                        {"style", css_formatter_options(indent.use_tabs, indent.width, ctx.text)}};
  return run_in_host(ctx, request, {"Formatted Svelte.", "Svelte is already formatted.", "Invalid Svelte: "});
}

}  // namespace tw::transform
