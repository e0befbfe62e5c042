#include "transform/catalogue.h"

#include "transform/bodies.h"
#include "transform/digests.h"
#include "transform/time_ids.h"
#include "transform/xml.h"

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
  };
  for (const Entry& e : kBuilt) {
    if (e.id == id) return e.body;
  }
  return nullptr;
}

}  // namespace

TransformationOutcome run_transformation_body(std::size_t index, TransformationContext& ctx) {
  const std::string_view id = kTransformationIds.at(index);
  if (Body body = body_of(id)) return body(ctx);
  return Failure{"Transformation " + std::string(id) + " is not available yet."};
}

}  // namespace tw::transform
