#include "transform/catalogue.h"

#include "transform/bodies.h"
#include "transform/digests.h"
#include "transform/time_ids.h"
#include "transform/xml.h"
#include "transform/encoder_bodies.h"
#include "transform/text_bodies.h"
#include "transform/json_bodies.h"
#include "transform/formatters.h"

namespace tw::transform {

const std::array<std::string_view, kTransformationCount> kTransformationIds = {
    "json.format",
    "json.minify",
    "json.validate",
    "json.lines-to-array",
    "json.array-to-lines",
    "json.sort-keys",
    "json.to-typescript",
    "sql.format",
    "javascript.format",
    "typescript.format",
    "css.format",
    "html.format",
    "svelte.format",
    "yaml.format",
    "markdown.format",
    "toml.format",
    "xml.format",
    "xml.minify",
    "xml.validate",
    "json.keys-camel-case",
    "json.keys-snake-case",
    "json.keys-kebab-case",
    "json.keys-title-case",
    "json.keys-sponge-case",
    "text.trim-trailing-whitespace",
    "text.collapse-blank-lines",
    "csv.to-json",
    "json.to-csv",
    "json.to-yaml",
    "yaml.to-json",
    "text.trim",
    "text.uppercase",
    "text.lowercase",
    "text.reverse-lines",
    "text.reverse-string",
    "text.markdown-quote",
    "text.rot13",
    "text.add-slashes",
    "text.remove-slashes",
    "text.sort-lines",
    "text.remove-duplicate-lines",
    "text.collapse-lines",
    "text.camel-case",
    "text.snake-case",
    "text.kebab-case",
    "text.title-case",
    "text.sponge-case",
    "url.encode",
    "url.decode",
    "url.query-to-json",
    "url.json-to-query",
    "security.url-defang",
    "security.url-refang",
    "encoding.base64-encode",
    "encoding.base64-decode",
    "encoding.base64url-encode",
    "encoding.base64url-decode",
    "encoding.html-encode",
    "encoding.html-decode",
    "encoding.gzip-to-base64",
    "encoding.gzip-from-base64",
    "encoding.jwt-decode",
    "hash.sha-256",
    "hash.sha-512",
    "checksum.crc32",
    "hash.sha-1",
    "hash.md5",
    "time.unix-seconds-to-rfc3339",
    "time.unix-milliseconds-to-rfc3339",
    "time.rfc3339-to-unix-seconds",
    "time.rfc3339-to-unix-milliseconds",
    "generate.uuid-v4",
    "generate.uuid-v7",
    "convert.ascii-to-hex",
    "convert.hex-to-ascii",
    "convert.decimal-to-binary",
    "convert.binary-to-decimal",
    "convert.decimal-to-hex",
    "convert.hex-to-decimal",
    "stats.count-characters",
    "stats.count-lines",
    "stats.count-words",
};

std::optional<std::size_t> transformation_index(std::string_view id) {
  for (std::size_t i = 0; i < kTransformationIds.size(); ++i) {
    if (kTransformationIds[i] == id) return i;
  }
  return std::nullopt;
}

namespace {

TransformationOutcome remove_duplicate_lines_transformation(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto removed = remove_duplicate_lines(ctx);
  if (auto* failure = std::get_if<Failure>(&removed)) return *failure;
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  DuplicateRemoval& result = std::get<DuplicateRemoval>(removed);
  const std::string done = "Removed " + std::to_string(result.removed) + " duplicate " +
                           (result.removed == 1 ? "line" : "lines") + ".";
  return choose_transformation_message(ctx.text, std::move(result.output), done, "No duplicate lines found.");
}

using Body = TransformationOutcome (*)(TransformationContext&);

Body body_of(std::string_view id) {
  struct Entry {
    std::string_view id;
    Body body;
  };
  static constexpr Entry kBuilt[] = {
      {"text.remove-duplicate-lines", remove_duplicate_lines_transformation},
      {"security.url-defang", transform_security_url_defang},
      {"security.url-refang", transform_security_url_refang},
      {"convert.decimal-to-binary", transform_convert_decimal_to_binary},
      {"convert.binary-to-decimal", transform_convert_binary_to_decimal},
      {"convert.decimal-to-hex", transform_convert_decimal_to_hex},
      {"convert.hex-to-decimal", transform_convert_hex_to_decimal},
      {"stats.count-characters", transform_stats_count_characters},
      {"stats.count-lines", transform_stats_count_lines},
      {"stats.count-words", transform_stats_count_words},
      // XML, digests, time and generated identifiers.
      {"xml.format", transform_xml_format},
      {"xml.minify", transform_xml_minify},
      {"xml.validate", transform_xml_validate},
      {"hash.sha-256", transform_hash_sha_256},
      {"hash.sha-512", transform_hash_sha_512},
      {"checksum.crc32", transform_checksum_crc32},
      {"hash.sha-1", transform_hash_sha_1},
      {"hash.md5", transform_hash_md5},
      {"time.unix-seconds-to-rfc3339", transform_time_unix_seconds_to_rfc3339},
      {"time.unix-milliseconds-to-rfc3339", transform_time_unix_milliseconds_to_rfc3339},
      {"time.rfc3339-to-unix-seconds", transform_time_rfc3339_to_unix_seconds},
      {"time.rfc3339-to-unix-milliseconds", transform_time_rfc3339_to_unix_milliseconds},
      {"generate.uuid-v4", transform_generate_uuid_v4},
      {"generate.uuid-v7", transform_generate_uuid_v7},
      // Plain text, identifier case, JSON key case, encoders and decoders.
      {"json.keys-camel-case", transform_json_keys_camel_case},
      {"json.keys-snake-case", transform_json_keys_snake_case},
      {"json.keys-kebab-case", transform_json_keys_kebab_case},
      {"json.keys-title-case", transform_json_keys_title_case},
      {"json.keys-sponge-case", transform_json_keys_sponge_case},
      {"text.trim-trailing-whitespace", transform_text_trim_trailing_whitespace},
      {"text.collapse-blank-lines", transform_text_collapse_blank_lines},
      {"text.trim", transform_text_trim},
      {"text.uppercase", transform_text_uppercase},
      {"text.lowercase", transform_text_lowercase},
      {"text.reverse-lines", transform_text_reverse_lines},
      {"text.reverse-string", transform_text_reverse_string},
      {"text.markdown-quote", transform_text_markdown_quote},
      {"text.rot13", transform_text_rot13},
      {"text.add-slashes", transform_text_add_slashes},
      {"text.remove-slashes", transform_text_remove_slashes},
      {"text.sort-lines", transform_text_sort_lines},
      {"text.collapse-lines", transform_text_collapse_lines},
      {"text.camel-case", transform_text_camel_case},
      {"text.snake-case", transform_text_snake_case},
      {"text.kebab-case", transform_text_kebab_case},
      {"text.title-case", transform_text_title_case},
      {"text.sponge-case", transform_text_sponge_case},
      {"url.encode", transform_url_encode},
      {"url.decode", transform_url_decode},
      {"encoding.base64-encode", transform_encoding_base64_encode},
      {"encoding.base64-decode", transform_encoding_base64_decode},
      {"encoding.base64url-encode", transform_encoding_base64url_encode},
      {"encoding.base64url-decode", transform_encoding_base64url_decode},
      {"encoding.html-encode", transform_encoding_html_encode},
      {"encoding.html-decode", transform_encoding_html_decode},
      {"encoding.gzip-to-base64", transform_encoding_gzip_to_base64},
      {"encoding.gzip-from-base64", transform_encoding_gzip_from_base64},
      {"convert.ascii-to-hex", transform_convert_ascii_to_hex},
      {"convert.hex-to-ascii", transform_convert_hex_to_ascii},
      // JSON utilities and conversions
      {"json.minify", transform_json_minify},
      {"json.validate", transform_json_validate},
      {"json.lines-to-array", transform_json_lines_to_array},
      {"json.array-to-lines", transform_json_array_to_lines},
      {"json.sort-keys", transform_json_sort_keys},
      {"url.query-to-json", transform_url_query_to_json},
      {"url.json-to-query", transform_url_json_to_query},
      {"encoding.jwt-decode", transform_encoding_jwt_decode},
      {"csv.to-json", transform_csv_to_json},
      {"json.to-csv", transform_json_to_csv},
      {"json.to-yaml", transform_json_to_yaml},
      {"yaml.to-json", transform_yaml_to_json},
      // Formatters
      {"json.format", transform_json_format},
      {"sql.format", transform_sql_format},
      {"javascript.format", transform_javascript_format},
      {"typescript.format", transform_typescript_format},
      {"css.format", transform_css_format},
      {"yaml.format", transform_yaml_format},
      {"markdown.format", transform_markdown_format},
      {"toml.format", transform_toml_format},
      {"html.format", transform_html_format},
      {"svelte.format", transform_svelte_format},
      {"json.to-typescript", transform_json_to_typescript},
  };
  for (const Entry& e : kBuilt) {
    if (e.id == id) return e.body;
  }
  return nullptr;
}

}  // namespace

TransformationOutcome run_transformation_body(std::size_t index, TransformationContext& ctx) {
  const std::string_view id = kTransformationIds.at(index);
  if (Body body = body_of(id)) {
    TransformationOutcome outcome = body(ctx);
    // The bodies that can grow past the limit check it while writing; this catches the others.
    if (auto* r = std::get_if<ReplaceText>(&outcome); r && r->output.size() > ctx.output_limit) {
      return Failure{kOutputLimitMessage};
    }
    return outcome;
  }
  return Failure{"Transformation " + std::string(id) + " is not available yet."};
}

}  // namespace tw::transform
