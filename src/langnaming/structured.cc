/*
 * Names JSON, JSON Lines, CSV, YAML and TOML texts by looking for something telling in their keys,
 * headers or sections. None of the formats is parsed in full: JSON goes through a small scanner
 * that collects shallow key and value pairs, while YAML and TOML are read with patterns. For JSON,
 * YAML and TOML, well-known kinds of file are tried first, in a fixed order where the first test
 * that yields a name wins, so moving a test can change the result. After that the first key or
 * section that is not on a skip list is used. The results are raw names, not slugs.
 */
#include "langnaming/structured.h"

#include <algorithm>
#include <array>

#include "langnaming/shared.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Runs on the raw text because the scanned pairs hold outer keys and no nested title. [^}] stops
// the search at the first closing brace after info opens, so a title further on in the document is
// not taken.
constexpr std::string_view kOpenApiTitle = R"re("info"\s*:\s*\{[^}]*?"title"\s*:\s*"([^"]{1,60})")re";
constexpr std::string_view kQuotedKey = R"re("([a-zA-Z_$][a-zA-Z0-9_$]*?)"\s*:)re";
// This pattern and the next list lower-case letters, so is_uninformative_header applies them to
// the lower-cased cell; Col_2 and FIELD_A are caught that way.
constexpr std::string_view kNumberedColumn = R"(^(col|column|field|unnamed|var|v)_?[\d]+$)";
constexpr std::string_view kLetteredColumn = R"(^(col|column|field|unnamed|var|v)_?[a-z]$)";

constexpr std::string_view kY1TopKey = R"((?m)^([a-zA-Z_][a-zA-Z0-9_\-]*)\s*:)";
// The third character has to be a letter or an underscore, so exactly two spaces of indentation
// fit. compose_name thus sees keys one level down and not the deeper settings of a service.
constexpr std::string_view kY2ServiceKey = R"((?m)^  ([a-zA-Z_][a-zA-Z0-9_\-]*)\s*:)";
// Nothing is required after the value, so a name of more than 60 characters still matches and
// gives its first 60.
constexpr std::string_view kY3Name = R"re((?m)^name\s*:\s*["']?([^"'\n]{1,60})["']?)re";
constexpr std::string_view kY4Kind = R"((?m)^kind\s*:\s*(\w+))";
constexpr std::string_view kY5IndentedName = R"re((?m)^\s{2,4}name\s*:\s*["']?([^"'\n]{1,60})["']?)re";
constexpr std::string_view kY6OpenApiTitle = R"re((?ms)info\s*:.*?title\s*:\s*["']?([^"'\n]{1,60})["']?)re";
constexpr std::string_view kY7Description = R"re((?m)^[Dd]escription\s*:\s*["']?([^"'\n]{1,60})["']?)re";
constexpr std::string_view kY8PlayName = R"re((?m)^\s{0,2}(?:-\s+)?name\s*:\s*["']?([^"'\n]{1,60})["']?)re";
constexpr std::string_view kY9Hosts = R"re((?m)^-?\s*hosts\s*:\s*["']?([^"'\n]{1,40})["']?)re";
constexpr std::string_view kY10InlineStages = R"((?m)^stages\s*:\s*\[([^\]]+)\])";
constexpr std::string_view kY11ListItem = R"((?m)^\s+-\s+(\w[\w\-]*))";
constexpr std::string_view kY12Language = R"((?m)^language\s*:\s*(\w+))";

// The TOML patterns carry no (?m), because name_toml applies them to one trimmed line at a time
// and ^ is then the start of that line.
constexpr std::string_view kT1Section = R"(^\[([a-zA-Z_][\w\-\.]*)\]\s*$)";
constexpr std::string_view kT2Name = R"re(^name\s*=\s*["']([^"']{1,60})["'])re";
constexpr std::string_view kT3QuotedKey = R"re(^([\w\-]+)\s*=\s*["']([^"']{1,60})["'])re";
constexpr std::string_view kT4Key = R"(^([\w\-]+)\s*=)";

constexpr std::array<std::string_view, 20> kPatterns = {
    kOpenApiTitle, kQuotedKey,   kNumberedColumn, kLetteredColumn, kY1TopKey,    kY2ServiceKey,   kY3Name,
    kY4Kind,       kY5IndentedName, kY6OpenApiTitle, kY7Description, kY8PlayName, kY9Hosts,     kY10InlineStages,
    kY11ListItem,  kY12Language, kT1Section,      kT2Name,         kT3QuotedKey, kT4Key,
};

constexpr std::size_t kTopLevelKeys = 20;
constexpr std::array<std::string_view, 15> kComposeKeywords = {
    "build", "ports", "image", "expose", "labels", "version", "volumes", "configs",
    "secrets", "restart", "command", "networks", "depends_on", "entrypoint", "environment",
};
constexpr std::array<std::string_view, 11> kNeverYamlNames = {
    "version", "services", "volumes", "networks", "depends_on", "environment", "env", "true", "false", "yes", "no",
};

// The host under which the JSON Schema standard publishes its meta-schemas.
constexpr std::string_view kJsonSchemaHost = "json-schema.org";

constexpr std::size_t kMaxPairs = 40;
constexpr std::size_t kNameBytes = 60;

constexpr std::array<std::string_view, 13> kSkippedKeys = {
    "id", "_id", "$schema", "$ref", "$defs", "$id", "definitions", "meta", "metadata",
    "timestamp", "created_at", "updated_at", "deleted_at",
};
constexpr std::array<std::string_view, 7> kSchemaTypes = {"object", "array", "string", "number",
                                                           "integer", "boolean", "null"};
constexpr std::array<std::string_view, 30> kUninformativeHeaders = {
    "id", "_id", "uuid", "guid", "index", "idx", "row", "row_number", "row_num", "key", "pk", "rowid",
    "created_at", "updated_at", "deleted_at", "timestamp", "date", "time", "datetime", "created", "updated",
    "modified", "modified_at",
    "latitude", "longitude", "lat", "lng", "lon", "x", "y",
};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_json_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// The closing quote of a string whose first byte is at `pos`, or the end of the text.
std::size_t string_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    // An escape is skipped as two bytes, so \" does not end the string. After a trailing backslash
    // `pos` can pass the end, which is why the function returns the size and not `pos`.
    if (text[pos] == '\\') pos += 2;
    else if (text[pos] == '"') return pos;
    else ++pos;
  }
  return text.size();
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Longer than 60 bytes: cut at the last space from byte 11 on before byte 60, else at byte 60.
std::string cut_name(std::string_view name) {
  if (name.size() <= kNameBytes) return std::string(name);
  // The byte at the cut must not be a UTF-8 continuation byte, or a character would be split. If
  // byte 60 is the second byte of a character, the cut moves back to 59 and that character is
  // dropped whole.
  std::size_t cut = kNameBytes;
  while (cut > 0 && is_continuation_byte(name[cut])) --cut;
  const std::size_t space = name.substr(0, cut).rfind(' ');
  if (space != std::string_view::npos && space >= 11) cut = space;
  return std::string(name.substr(0, cut));
}

class Pairs {
 public:
  // Keeps a reference, so the vector has to outlive this object.
  explicit Pairs(const std::vector<JsonPair>& pairs) : pairs_(pairs) {}
  bool has(std::string_view key) const {
    return std::any_of(pairs_.begin(), pairs_.end(), [&](const JsonPair& p) { return p.key == key; });
  }
  bool has_any(std::initializer_list<std::string_view> keys) const {
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) { return has(key); });
  }
  std::optional<std::string> value(std::string_view key) const { return find_json_pair_value(pairs_, key); }

 private:
  const std::vector<JsonPair>& pairs_;
};

// An empty or overlong value is refused rather than shortened, so that recognise can go on to its
// later tests.
std::optional<std::string> short_value(const std::optional<std::string>& value) {
  if (value && !value->empty() && value->size() <= kNameBytes) return value;
  return std::nullopt;
}

// The order of the tests settles overlaps. A file with rules, plugins and env is an eslint-config,
// although plugins and env would also satisfy the babel-config test after it. Some tests, such as
// the one for $schema, may match and still yield no name, and the search then continues.
std::optional<std::string> recognise(const std::vector<JsonPair>& pairs, std::string_view trimmed) {
  const Pairs p(pairs);
  if (p.has("name") && p.has("version") && p.has_any({"dependencies", "scripts"})) {
    if (auto name = short_value(p.value("name"))) return name;
  }
  if (p.has("$schema")) {
    if (auto title = short_value(p.value("title"))) return title;
    const auto schema = p.value("$schema");
    if (schema && schema->find(kJsonSchemaHost) != std::string::npos) return "json-schema";
  }
  if (p.has("compilerOptions")) return "tsconfig";
  if (const auto type = p.value("type"); p.has("type") && type && (*type == "Feature" || *type == "FeatureCollection")) {
    return "geojson";
  }
  if (p.has("rules") && p.has_any({"extends", "plugins", "env", "parserOptions"})) return "eslint-config";
  if (p.has_any({"presets", "plugins"}) && p.has_any({"env", "sourceType", "targets"})) return "babel-config";
  if (p.has_any({"trailingComma", "singleQuote", "semi"}) && p.has_any({"tabWidth", "printWidth"})) {
    return "prettier-config";
  }
  if (std::any_of(pairs.begin(), pairs.end(), [](const JsonPair& pair) {
        return pair.key.starts_with("editor.") || pair.key.starts_with("workbench.") || pair.key.starts_with("files.");
      })) {
    return "vscode-settings";
  }
  if (p.has("version") && p.has("configurations")) return "vscode-launch";
  if (p.has("version") && p.has("tasks") && !p.has("scripts")) return "vscode-tasks";
  if (p.has("packages") && p.has_any({"npmClient", "useWorkspaces"})) return "lerna-config";
  if (p.has("projects") && p.has_any({"npmScope", "affected"})) return "nx-workspace";
  if (p.has("Id") && p.has("Created") && p.has("State") && p.has("Config")) {
    // Leading slashes are dropped, so /web becomes container-web. A name made of slashes alone, or
    // one that is missing or not a string, leads to the general answer below.
    if (const auto name = p.value("Name")) {
      const std::size_t start = name->find_first_not_of('/');
      if (start != std::string::npos) return "container-" + name->substr(start);
    }
    return "docker-container";
  }
  if (p.has("require") && p.has("name") && p.has_any({"autoload", "scripts"})) {
    if (auto name = short_value(p.value("name"))) return name;
  }
  if (p.has_any({"swagger", "openapi"})) {
    if (const auto title = first_capture(kOpenApiTitle, trimmed)) {
      const std::string_view name = text::trim(*title);
      if (!name.empty()) return std::string(name);
    }
  }
  return std::nullopt;
}

// The first key that is not skipped decides, and later ones are not looked at. {"id": 7, "name":
// "north"} gives north, and {"id": 7, "rows": []} gives rows. A title, error or name whose value
// is blank or not a string falls back to the key itself.
std::optional<std::string> generic_pair_name(const std::vector<JsonPair>& pairs) {
  for (const JsonPair& pair : pairs) {
    if (is_skipped_json_key(pair.key, pair.value)) continue;
    const std::string key = text::to_lower(pair.key);
    if ((key == "title" || key == "error" || key == "name") && pair.value) {
      const std::string_view value = text::trim(*pair.value);
      if (!value.empty()) return cut_name(value);
    }
    return pair.key;
  }
  return std::nullopt;
}

// Used when the scanner found no pairs, for instance in a fragment that does not start with a
// bracket. No value is passed to the skip test, so the key type is accepted whatever follows it.
std::optional<std::string> quoted_key_name(std::string_view trimmed) {
  std::optional<std::string> found;
  for_each_match(kQuotedKey, trimmed, SIZE_MAX, [&](std::string_view, std::optional<std::string_view> key) {
    if (!found && key && !is_skipped_json_key(*key, std::nullopt)) found = std::string(*key);
  });
  return found;
}

std::string strip_ends(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// Collects keys at one depth: 1 for an object, 2 for an array, so that the objects directly inside
// an array contribute theirs. {"a": {"b": 1}, "c": "x"} gives a without a value and c with x; b
// lies too deep. Both kinds of bracket count towards the depth. Expects trimmed text, since the
// first byte chooses the depth, and copes with input that is cut off, where an open string runs to
// the end.
std::vector<JsonPair> scan_json_pairs(std::string_view text) {
  std::vector<JsonPair> pairs;
  if (text.empty()) return pairs;
  const bool array = text.front() == '[';
  const int target = array ? 2 : 1;
  int depth = 0;
  std::size_t pos = 0;
  while (pos < text.size() && pairs.size() < kMaxPairs) {
    const char c = text[pos];
    if (c == '"') {
      const std::size_t end = string_end(text, pos + 1);
      const std::string_view key = text.substr(pos + 1, end - pos - 1);
      // The string is consumed whole, so brackets inside it do not touch the depth. A string value
      // is met again by this loop, but with no colon after it, it is not taken for a key.
      pos = std::min(end + 1, text.size());
      const std::size_t colon = skip_json_space(text, pos);
      if (colon < text.size() && text[colon] == ':' && depth == target) {
        JsonPair pair{std::string(key), std::nullopt};
        const std::size_t value = skip_json_space(text, colon + 1);
        if (value < text.size() && text[value] == '"') {
          const std::size_t value_end = string_end(text, value + 1);
          pair.value = std::string(text.substr(value + 1, value_end - value - 1));
        }
        pairs.push_back(std::move(pair));
      }
    } else if (c == '{' || c == '[') {
      ++depth;
      ++pos;
    } else if (c == '}' || c == ']') {
      --depth;
      // At depth 0 the outer array has closed, so whatever follows it is not scanned.
      if (array && depth < 1) break;
      ++pos;
    } else {
      ++pos;
    }
  }
  return pairs;
}

// A type is skipped when its value is a schema type: "type": "object" says nothing about the
// content, while "type": "invoice" is kept. A type without a string value is kept as well.
bool is_skipped_json_key(std::string_view key, const std::optional<std::string>& value) {
  const std::string lower = text::to_lower(key);
  if (is_one_of(kSkippedKeys, lower)) return true;
  return lower == "type" && value && is_one_of(kSchemaTypes, text::to_lower(*value));
}

// The first pair with this key decides, even if it has no string value. None can therefore mean an
// absent key or a value of another kind, and a caller who needs to know which has to test for the
// key as well.
std::optional<std::string> find_json_pair_value(const std::vector<JsonPair>& pairs, std::string_view key) {
  for (const JsonPair& pair : pairs) {
    if (pair.key == key) return pair.value;
  }
  return std::nullopt;
}

std::optional<std::string> name_json_text(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  std::vector<JsonPair> pairs;
  if (trimmed.front() == '{' || trimmed.front() == '[') pairs = scan_json_pairs(trimmed);
  if (pairs.empty()) return quoted_key_name(trimmed);
  if (auto name = recognise(pairs, trimmed)) return name;
  return generic_pair_name(pairs);
}

std::optional<std::string> name_json(std::string_view content) { return name_json_text(content); }

std::optional<std::string> name_jsonl(std::string_view content) {
  for (std::string_view line : text::split_lines(content)) {
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.empty()) return name_json_text(trimmed);
  }
  return std::nullopt;
}

bool is_uninformative_header(std::string_view cell) {
  const std::string lower = text::to_lower(cell);
  if (is_one_of(kUninformativeHeaders, lower)) return true;
  if (lower.size() >= 4 && lower.ends_with("_id")) return true;
  return pattern_found(kNumberedColumn, lower) || pattern_found(kLetteredColumn, lower);
}

std::optional<std::string> name_csv(std::string_view content) {
  const std::vector<std::string_view> lines = text::split_lines(content);
  if (lines.empty()) return std::nullopt;
  const std::string_view header = text::trim(lines.front());
  if (header.empty()) return std::nullopt;
  const auto tabs = std::count(header.begin(), header.end(), '\t');
  const auto commas = std::count(header.begin(), header.end(), ',');
  // Tabs have to outnumber commas; on a tie, including a header with neither, the comma is used
  // and a lone cell comes out whole.
  const char delimiter = tabs > commas ? '\t' : ',';
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(delimiter, start);
    if (end == std::string_view::npos) end = header.size();
    std::string cell = strip_ends(strip_ends(text::trim(header.substr(start, end - start)), '"'), '\'');
    cell = std::string(text::trim(cell));
    if (!cell.empty()) cells.push_back(std::move(cell));
    start = end + 1;
  }
  if (cells.empty()) return std::nullopt;
  for (const std::string& cell : cells) {
    if (!is_uninformative_header(cell)) return cell;
  }
  // Here none of the headers says anything, so the shape becomes the name. The header line is not
  // counted as a row, and blank cells were dropped before the count: id,created_at in a text of
  // four lines gives 2-cols-3-rows.
  if (lines.size() <= 1) return std::to_string(cells.size()) + "-cols";
  return std::to_string(cells.size()) + "-cols-" + std::to_string(lines.size() - 1) + "-rows";
}

namespace {

std::optional<std::string> trimmed_capture(std::string_view pattern, std::string_view content) {
  if (const auto captured = first_capture(pattern, content)) return std::string(text::trim(*captured));
  return std::nullopt;
}

std::optional<std::string> compose_name(std::string_view content) {
  std::optional<std::string> service;
  for_each_match(kY2ServiceKey, content, SIZE_MAX, [&](std::string_view, std::optional<std::string_view> key) {
    if (!service && key && !is_compose_keyword(*key)) service = std::string(*key);
  });
  return service ? *service + "-compose" : "compose";
}

std::string gitlab_name(std::string_view content) {
  if (const auto stages = first_capture(kY10InlineStages, content)) {
    // With a single stage there is no comma; find then returns npos and substr takes the whole
    // list. [build, test] gives build-gitlab-ci.
    const std::string_view first = text::trim(stages->substr(0, stages->find(',')));
    if (!first.empty()) return std::string(first) + "-gitlab-ci";
  }
  if (const std::size_t at = content.find("stages:"); at != std::string_view::npos) {
    // Searched as its own text from there, so the list item must start a line after it.
    if (const auto item = first_capture(kY11ListItem, content.substr(at))) return std::string(*item) + "-gitlab-ci";
  }
  return "gitlab-ci";
}

// `keys` holds at most the first 20 top-level keys, compared without regard to ASCII case. The
// tests run from top to bottom, and one that matches without finding its name, such as kind with
// no word after it, lets the later ones try.
std::optional<std::string> recognise_yaml(std::string_view content, const std::vector<std::string>& keys) {
  const auto has = [&](std::string_view key) { return has_key_ignore_case(keys, key); };
  const auto contains = [&](std::string_view text) { return content.find(text) != std::string_view::npos; };
  if (has("services") && (has("version") || has("networks") || has("volumes") || contains("image:") || contains("build:"))) {
    return compose_name(content);
  }
  if (has("on") && has("jobs")) {
    const auto name = trimmed_capture(kY3Name, content);
    return name ? *name + "-workflow" : "github-actions-workflow";
  }
  if (has("kind") && has("apiVersion")) {
    if (const auto kind = first_capture(kY4Kind, content)) {
      const auto name = trimmed_capture(kY5IndentedName, content);
      return name ? std::string(*kind) + "-" + *name : std::string(*kind);
    }
  }
  if (has("openapi") || has("swagger")) {
    const std::string word = has("swagger") ? "swagger" : "openapi";
    const auto title = trimmed_capture(kY6OpenApiTitle, content);
    return title ? *title + "-" + word : word + "-spec";
  }
  if (has("AWSTemplateFormatVersion") || (has("Resources") && has("Outputs"))) {
    const auto description = trimmed_capture(kY7Description, content);
    return description ? *description + "-cfn" : "cloudformation-template";
  }
  // A playbook is a list at its outer level and may have no top-level keys at all, so this test
  // looks at the text instead of `keys`.
  if (text::trim_start(content).starts_with("- ") && (contains("hosts:") || contains("tasks:"))) {
    if (const auto play = trimmed_capture(kY8PlayName, content)) return "ansible-" + *play;
    if (const auto hosts = trimmed_capture(kY9Hosts, content)) return "ansible-" + *hosts;
    return "ansible-playbook";
  }
  if (has("apiVersion") && has("appVersion") && has("type")) {
    if (const auto name = trimmed_capture(kY3Name, content)) return "helm-" + *name;
  }
  if (has("stages") && (has("image") || has("variables") || has("include"))) return gitlab_name(content);
  if (has("language") && (has("script") || has("install"))) {
    if (const auto language = first_capture(kY12Language, content)) return "travis-" + std::string(*language);
    if (const auto name = trimmed_capture(kY3Name, content)) return "travis-" + *name;
  }
  return std::nullopt;
}

struct TomlSection {
  std::string name;
  std::optional<std::string> name_value;
};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace

bool is_compose_keyword(std::string_view key) { return is_one_of(kComposeKeywords, text::to_lower(key)); }

bool has_key_ignore_case(std::span<const std::string> keys, std::string_view key) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return equals_ignoring_ascii_case(k, key); });
}

std::optional<std::string> name_yaml(std::string_view content) {
  std::vector<std::string> keys;
  for_each_match(kY1TopKey, content, kTopLevelKeys, [&](std::string_view, std::optional<std::string_view> key) {
    if (key) keys.emplace_back(*key);
  });
  // The recognised kinds come before the plain name, since they add what the file is: a workflow
  // named Build becomes Build-workflow, where the next step would give Build alone.
  if (auto name = recognise_yaml(content, keys)) return name;
  if (auto name = trimmed_capture(kY3Name, content); name && !name->empty()) return name;
  for (const std::string& key : keys) {
    if (!is_one_of(kNeverYamlNames, text::to_lower(key))) return key;
  }
  return std::nullopt;
}

std::optional<std::string> name_toml(std::string_view content) {
  if (text::trim(content).empty()) return std::nullopt;
  std::vector<TomlSection> sections;
  std::vector<std::string> root_keys;
  std::vector<std::pair<std::string, std::string>> root_pairs;
  for (std::string_view raw : text::split_lines(content)) {
    const std::string_view line = text::trim(raw);
    if (line.empty() || line.starts_with('#')) continue;
    if (const auto section = first_capture(kT1Section, line)) {
      sections.push_back({std::string(*section), std::nullopt});
    } else if (!sections.empty()) {
      // Just the first name in a section counts; later ones do not replace it.
      if (!sections.back().name_value) {
        if (const auto name = first_capture(kT2Name, line)) sections.back().name_value = std::string(*name);
      }
    } else if (const auto key = first_capture(kT3QuotedKey, line, 1)) {
      // Reached only before the first section header, so these are root keys. The quoted form is
      // tried before the bare one, which would match the same line but lose the value. Both forms
      // enter `root_keys`, whose order follows the text.
      root_pairs.emplace_back(*key, std::string(first_capture(kT3QuotedKey, line, 2).value_or("")));
      root_keys.emplace_back(*key);
    } else if (const auto bare = first_capture(kT4Key, line)) {
      root_keys.emplace_back(*bare);
    }
  }
  const auto first_named = [&](std::string_view name) -> const TomlSection* {
    for (const TomlSection& section : sections) {
      if (equals_ignoring_ascii_case(section.name, name)) return &section;
    }
    return nullptr;
  };
  const auto has_root_key = [&](std::string_view key) {
    return std::find(root_keys.begin(), root_keys.end(), key) != root_keys.end();
  };
  // The order of this list decides, not the order in the text: a package with a name wins over a
  // project that stands above it. A section without a quoted name is passed over, and the search
  // goes on to the next.
  for (std::string_view manifest : {"package", "project", "tool.poetry"}) {
    if (const TomlSection* section = first_named(manifest); section && section->name_value) return section->name_value;
  }
  if (first_named("tool.ruff")) return "ruff-config";
  if (first_named("tool.black")) return "black-config";
  if (first_named("tool.mypy")) return "mypy-config";
  if (has_root_key("max_width") || (has_root_key("edition") && has_root_key("hard_tabs"))) return "rustfmt";
  if (has_root_key("cognitive-complexity-threshold") || has_root_key("too-many-arguments-threshold")) {
    return "clippy-config";
  }
  if (first_named("build") && (first_named("registries") || first_named("source"))) return "cargo-config";
  for (const auto& [key, value] : root_pairs) {
    if (key == "title") return value;
  }
  // The first section that does not describe the build gives the name: [server] with name = "edge"
  // yields edge, and without it server. If every section is skipped, the first root key is used.
  for (const TomlSection& section : sections) {
    const std::string lower = text::to_lower(section.name);
    if (lower == "build-dependencies" || lower == "build-system" || lower.starts_with("profile.") ||
        lower.starts_with("target.")) {
      continue;
    }
    return section.name_value ? *section.name_value : section.name;
  }
  if (!root_keys.empty()) return root_keys.front();
  return std::nullopt;
}

std::span<const std::string_view> structured_patterns() { return kPatterns; }

}  // namespace tw::langnaming
