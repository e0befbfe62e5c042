/*
 * Maps each transformation id to the function that carries it out, and runs that function. A
 * caller turns an id into a position with transformation_index, a binary search over an index
 * sorted at compile time, then hands the position to run_transformation_body, which calls the
 * function and turns an over-long replacement text into a failure. Positions are row numbers of
 * kTable, so they shift when rows are added or moved and shouldn't be kept beyond the running
 * program. The tables are constexpr and never change, so calls share no mutable state here.
 */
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

namespace {

// Adapts remove_duplicate_lines, which returns a text and a count, to the signature that kTable
// needs. The cancel flag is asked before the work, to skip it for a run that is already cancelled,
// and again after it.
TransformationOutcome remove_duplicate_lines_transformation(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto removed = remove_duplicate_lines(ctx);
  // Must come before the std::get below, which would throw if the variant held a Failure.
  if (auto* failure = std::get_if<Failure>(&removed)) return *failure;
  // A cancel may have arrived while the lines were being compared; the finished text is then
  // dropped instead of being returned.
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // A reference into `removed`, so that the text can be moved out below without a copy.
  DuplicateRemoval& result = std::get<DuplicateRemoval>(removed);
  // Built even when nothing was removed: a count of 0 gives "Removed 0 duplicate lines.", and only
  // a count of exactly 1 takes the singular.
  const std::string done = "Removed " + std::to_string(result.removed) + " duplicate " +
                           (result.removed == 1 ? "line" : "lines") + ".";
  // Both messages are passed along with the old and the new text; the count isn't tested here to
  // choose between them.
  return choose_transformation_message(ctx.text, std::move(result.output), done, "No duplicate lines found.");
}

using enum Input;

// The one table: dispatch, the request's list of known ids and the page's palette all come from it. One
// row a line, as the page's build reads it.
constexpr Transformation kTable[] = {
    {"json.format", transform_json_format, kSelectionOrDocument, ""},
    {"json.minify", transform_json_minify, kSelectionOrDocument, ""},
    {"json.validate", transform_json_validate, kSelectionOrDocument, ""},
    {"json.lines-to-array", transform_json_lines_to_array, kSelectionOrDocument, "json"},
    {"json.array-to-lines", transform_json_array_to_lines, kSelectionOrDocument, "jsonl"},
    {"json.sort-keys", transform_json_sort_keys, kSelectionOrDocument, ""},
    {"json.to-typescript", transform_json_to_typescript, kSelectionOrDocument, "typescript"},
    {"sql.format", transform_sql_format, kSelectionOrDocument, ""},
    {"javascript.format", transform_javascript_format, kSelectionOrDocument, ""},
    {"typescript.format", transform_typescript_format, kSelectionOrDocument, ""},
    {"css.format", transform_css_format, kSelectionOrDocument, ""},
    {"html.format", transform_html_format, kSelectionOrDocument, ""},
    {"svelte.format", transform_svelte_format, kSelectionOrDocument, ""},
    {"yaml.format", transform_yaml_format, kSelectionOrDocument, ""},
    {"markdown.format", transform_markdown_format, kSelectionOrDocument, ""},
    {"toml.format", transform_toml_format, kSelectionOrDocument, ""},
    {"xml.format", transform_xml_format, kSelectionOrDocument, ""},
    {"xml.minify", transform_xml_minify, kSelectionOrDocument, ""},
    {"xml.validate", transform_xml_validate, kSelectionOrDocument, ""},
    {"json.keys-camel-case", transform_json_keys_camel_case, kSelectionOrDocument, ""},
    {"json.keys-snake-case", transform_json_keys_snake_case, kSelectionOrDocument, ""},
    {"json.keys-kebab-case", transform_json_keys_kebab_case, kSelectionOrDocument, ""},
    {"json.keys-title-case", transform_json_keys_title_case, kSelectionOrDocument, ""},
    {"json.keys-sponge-case", transform_json_keys_sponge_case, kSelectionOrDocument, ""},
    {"text.trim-trailing-whitespace", transform_text_trim_trailing_whitespace, kSelectionOrDocument, ""},
    {"text.collapse-blank-lines", transform_text_collapse_blank_lines, kWholeDocument, ""},
    {"csv.to-json", transform_csv_to_json, kWholeDocument, "json"},
    {"json.to-csv", transform_json_to_csv, kWholeDocument, "csv"},
    {"json.to-yaml", transform_json_to_yaml, kWholeDocument, "yaml"},
    {"yaml.to-json", transform_yaml_to_json, kWholeDocument, "json"},
    {"text.trim", transform_text_trim, kSelectionOrDocument, ""},
    {"text.uppercase", transform_text_uppercase, kSelectionOrDocument, ""},
    {"text.lowercase", transform_text_lowercase, kSelectionOrDocument, ""},
    {"text.reverse-lines", transform_text_reverse_lines, kWholeDocument, ""},
    {"text.reverse-string", transform_text_reverse_string, kSelectionOrDocument, ""},
    {"text.markdown-quote", transform_text_markdown_quote, kSelectionOrDocument, ""},
    {"text.rot13", transform_text_rot13, kSelectionOrDocument, ""},
    {"text.add-slashes", transform_text_add_slashes, kSelectionOrDocument, ""},
    {"text.remove-slashes", transform_text_remove_slashes, kSelectionOrDocument, ""},
    {"text.sort-lines", transform_text_sort_lines, kWholeDocument, ""},
    {"text.remove-duplicate-lines", remove_duplicate_lines_transformation, kWholeDocument, ""},
    {"text.collapse-lines", transform_text_collapse_lines, kWholeDocument, ""},
    {"text.camel-case", transform_text_camel_case, kSelectionOrDocument, ""},
    {"text.snake-case", transform_text_snake_case, kSelectionOrDocument, ""},
    {"text.kebab-case", transform_text_kebab_case, kSelectionOrDocument, ""},
    {"text.title-case", transform_text_title_case, kSelectionOrDocument, ""},
    {"text.sponge-case", transform_text_sponge_case, kSelectionOrDocument, ""},
    {"url.encode", transform_url_encode, kSelectionOrDocument, ""},
    {"url.decode", transform_url_decode, kSelectionOrDocument, ""},
    {"url.query-to-json", transform_url_query_to_json, kSelectionOrDocument, "json"},
    {"url.json-to-query", transform_url_json_to_query, kSelectionOrDocument, "text"},
    {"security.url-defang", transform_security_url_defang, kSelectionOrDocument, ""},
    {"security.url-refang", transform_security_url_refang, kSelectionOrDocument, ""},
    {"encoding.base64-encode", transform_encoding_base64_encode, kSelectionOrDocument, ""},
    {"encoding.base64-decode", transform_encoding_base64_decode, kSelectionOrDocument, ""},
    {"encoding.base64url-encode", transform_encoding_base64url_encode, kSelectionOrDocument, ""},
    {"encoding.base64url-decode", transform_encoding_base64url_decode, kSelectionOrDocument, ""},
    {"encoding.html-encode", transform_encoding_html_encode, kSelectionOrDocument, ""},
    {"encoding.html-decode", transform_encoding_html_decode, kSelectionOrDocument, ""},
    {"encoding.gzip-to-base64", transform_encoding_gzip_to_base64, kSelectionOrDocument, ""},
    {"encoding.gzip-from-base64", transform_encoding_gzip_from_base64, kSelectionOrDocument, ""},
    {"encoding.jwt-decode", transform_encoding_jwt_decode, kSelectionOrDocument, "json"},
    {"hash.sha-256", transform_hash_sha_256, kSelectionOrDocument, ""},
    {"hash.sha-512", transform_hash_sha_512, kSelectionOrDocument, ""},
    {"checksum.crc32", transform_checksum_crc32, kSelectionOrDocument, ""},
    {"hash.sha-1", transform_hash_sha_1, kSelectionOrDocument, ""},
    {"hash.md5", transform_hash_md5, kSelectionOrDocument, ""},
    {"time.unix-seconds-to-rfc3339", transform_time_unix_seconds_to_rfc3339, kSelectionOrDocument, ""},
    {"time.unix-milliseconds-to-rfc3339", transform_time_unix_milliseconds_to_rfc3339, kSelectionOrDocument, ""},
    {"time.rfc3339-to-unix-seconds", transform_time_rfc3339_to_unix_seconds, kSelectionOrDocument, ""},
    {"time.rfc3339-to-unix-milliseconds", transform_time_rfc3339_to_unix_milliseconds, kSelectionOrDocument, ""},
    {"generate.uuid-v4", transform_generate_uuid_v4, kSelectionOrDocument, ""},
    {"generate.uuid-v7", transform_generate_uuid_v7, kSelectionOrDocument, ""},
    {"convert.ascii-to-hex", transform_convert_ascii_to_hex, kSelectionOrDocument, ""},
    {"convert.hex-to-ascii", transform_convert_hex_to_ascii, kSelectionOrDocument, ""},
    {"convert.decimal-to-binary", transform_convert_decimal_to_binary, kSelectionOrDocument, ""},
    {"convert.binary-to-decimal", transform_convert_binary_to_decimal, kSelectionOrDocument, ""},
    {"convert.decimal-to-hex", transform_convert_decimal_to_hex, kSelectionOrDocument, ""},
    {"convert.hex-to-decimal", transform_convert_hex_to_decimal, kSelectionOrDocument, ""},
    {"stats.count-characters", transform_stats_count_characters, kSelectionOrDocument, ""},
    {"stats.count-lines", transform_stats_count_lines, kSelectionOrDocument, ""},
    {"stats.count-words", transform_stats_count_words, kSelectionOrDocument, ""},
};

// Positions sorted by id, for the lookup of each request.
constexpr auto kByName = [] {
  // One byte holds positions 0 to 255. With more than 256 rows the cast below would wrap, row 256
  // becoming a second 0, and the uniqueness check would then stop the build because the same row's
  // id appears twice.
  std::array<std::uint8_t, std::size(kTable)> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
  // Sorts positions, not rows, so kTable keeps its own order. Ids compare byte by byte:
  // "encoding.base64-encode" comes before "encoding.base64url-encode" because '-' is below 'u'.
  // transformation_index must compare in the same way, or its binary search would miss rows.
  std::sort(order.begin(), order.end(), [](auto a, auto b) { return kTable[a].id < kTable[b].id; });
  return order;
}();

// Equal ids end up side by side in sorted order, so comparing each with the one before it is
// enough.
constexpr bool ids_are_unique() {
  for (std::size_t i = 1; i < kByName.size(); ++i) {
    if (kTable[kByName[i - 1]].id == kTable[kByName[i]].id) return false;
  }
  return true;
}
// Without this, two rows with the same id would compile, and the lookup would reach just one of
// them although both are listed.
static_assert(ids_are_unique(), "a transformation id is listed twice");

}  // namespace

// The span points at static storage, so it stays valid for the whole program. Its element i is the
// row that position i means to transformation_index and run_transformation_body.
std::span<const Transformation> transformations() { return kTable; }

// The search halves kByName, reading each id through the position stored there.
std::optional<std::size_t> transformation_index(std::string_view id) {
  // Gives the first row whose id is not below the key, which need not be the key itself:
  // "json.formatx" lands on "json.keys-camel-case".
  auto found = std::lower_bound(kByName.begin(), kByName.end(), id,
                                [](std::uint8_t i, std::string_view key) { return kTable[i].id < key; });
  // The end test comes first because the end iterator must not be dereferenced; an id that sorts
  // after the whole table, such as "zip", gets there. The comparison then rejects a mere
  // neighbour.
  if (found == kByName.end() || kTable[*found].id != id) return std::nullopt;
  // The stored value is the row in kTable, not the place in kByName.
  return *found;
}

// The index isn't range-checked: it must come from transformation_index or lie below
// transformations().size().
TransformationOutcome run_transformation_body(std::size_t index, TransformationContext& ctx) {
  TransformationOutcome outcome = kTable[index].body(ctx);
  // The bodies that can grow past the limit check it while writing; this catches the others.
  if (auto* r = std::get_if<ReplaceText>(&outcome); r && r->output.size() > ctx.output_limit) {
    // Replaces the whole outcome, so any message that came with the text goes too. The limit
    // counts bytes, and a text of exactly that size still passes.
    return Failure{kOutputLimitMessage};
  }
  // Messages and failures from the body come through here untouched, whatever their length.
  return outcome;
}

}  // namespace tw::transform
