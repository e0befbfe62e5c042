// Namers of structured data: CSV by its first telling header (else its shape), JSON by the kind of
// file its top-level keys show (package manifests, schemas, tool configurations, ...) or its first
// telling key, JSON Lines by its first record. The input is usually cut mid-data, so the scans are
// tolerant and never fail.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::langnaming {

struct JsonPair {
  std::string key;                   // as written, escapes not decoded
  std::optional<std::string> value;  // only for string values, as written
};

std::optional<std::string> name_csv(std::string_view content);
std::optional<std::string> name_json(std::string_view content);
std::optional<std::string> name_jsonl(std::string_view content);
std::optional<std::string> name_json_text(std::string_view text);

// The keys of the top-level object (or of the objects of a top-level array), at most 40, in order.
std::vector<JsonPair> scan_json_pairs(std::string_view trimmed);

// Keys that carry no name of their own: ids, schema plumbing, metadata, timestamps, and "type" holding
// a JSON Schema type word.
bool is_skipped_json_key(std::string_view key, const std::optional<std::string>& value);

// The value of the first pair whose key is exactly `key`.
std::optional<std::string> find_json_pair_value(const std::vector<JsonPair>& pairs, std::string_view key);

// YAML: the configured tool's kind (compose, workflows, manifests, OpenAPI, templates, playbooks,
// charts, pipelines) with what names it, else the top-level name or first telling top-level key.
std::optional<std::string> name_yaml(std::string_view content);

// TOML: the package or project, the tool configured, else the first telling section or key.
std::optional<std::string> name_toml(std::string_view content);

bool is_compose_keyword(std::string_view key);

// Equal ignoring ASCII case only.
bool has_key_ignore_case(std::span<const std::string> keys, std::string_view key);

// Ids, times, coordinates and placeholder column names (col_1, field3, v_a, ...).
bool is_uninformative_header(std::string_view cell);

std::span<const std::string_view> structured_patterns();

}  // namespace tw::langnaming
