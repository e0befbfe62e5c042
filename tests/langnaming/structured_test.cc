/*
 * Checks the names given to JSON, JSON Lines and CSV content. The JSON namer works on a flat list
 * of key and value pairs from `scan_json_pairs`, not on a parsed tree, so it also copes with
 * unfinished text and with JavaScript around an object. Known kinds of file are recognised by
 * their keys first; otherwise a telling value or the first key that is not skipped is used. The
 * last test shows why that tolerance matters: `namer_input` shortens long content, which can end
 * it in the middle of a string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "langnaming/naming.h"
#include "namer_case.h"
#include "langnaming/structured.h"

namespace tw::langnaming {
namespace {

// Expected names are raw, so `acme/shop` keeps its slash and inner escapes keep their backslash.
// Some kinds depend on a key being absent: `tasks` beside `version` means an editor file, but with
// `scripts` added the rule no longer applies and the first key, `version`, is the answer. A
// container loses the slash before its name, and when nothing remains after it the fixed name
// `docker-container` is used.
TEST(JsonNamer, KindsOfFilesByTheirKeys) {
  // One byte over the limit of 60: the package rule refuses such a name outright, while the
  // generic rule accepts it and cuts it.
  const std::string long_name(61, 'n');
  // Byte 60 falls inside `sixty`, so the cut moves back to the space before that word and leaves
  // 56 bytes.
  const std::string long_spaced = "An overly long package name that goes on and on past the sixty byte cap";
  const NamerCase cases[] = {
      {"package manifest", R"({"name": "my-app", "version": "1.0.0", "scripts": {"build": "tsc"}})", "my-app"},
      {"a 61-byte package name falls to the generic rule",
       R"({"name": ")" + long_name + R"(", "version": "1", "scripts": {}})", long_name.substr(0, 60)},
      {"the generic rule cuts at the last space",
       R"({"name": ")" + long_spaced + R"(", "version": "1", "dependencies": {}})",
       "An overly long package name that goes on and on past the"},
      {"JSON Schema", R"({"$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object"})",
       "json-schema"},
      {"JSON Schema with a title",
       R"({"$schema": "https://json-schema.org/draft-07/schema#", "title": "Order", "type": "object"})", "Order"},
      {"a schema elsewhere without a title", R"({"$schema": "https://example.com/s.json", "type": "object"})",
       std::nullopt},
      {"tsconfig", R"({"compilerOptions": {"strict": true}})", "tsconfig"},
      {"GeoJSON", R"({"type": "FeatureCollection", "features": []})", "geojson"},
      {"a type that is no schema word", R"({"type": "Point", "coordinates": [1, 2]})", "type"},
      {"a schema type word is skipped", R"({"type": "object", "properties": {}})", "properties"},
      {"ESLint", R"({"extends": "eslint:recommended", "rules": {}})", "eslint-config"},
      {"Babel", R"({"presets": ["@babel/env"], "targets": "defaults"})", "babel-config"},
      {"Prettier", R"({"semi": false, "printWidth": 100})", "prettier-config"},
      {"editor settings", R"({"editor.fontSize": 14})", "vscode-settings"},
      {"files. alone", R"({"files.": 1})", "vscode-settings"},
      {"launch file", R"({"version": "0.2.0", "configurations": []})", "vscode-launch"},
      {"tasks file", R"({"version": "2.0.0", "tasks": []})", "vscode-tasks"},
      {"tasks beside scripts", R"({"version": "2.0.0", "tasks": [], "scripts": {}})", "version"},
      {"Lerna", R"({"packages": ["packages/*"], "npmClient": "pnpm"})", "lerna-config"},
      {"Nx", R"({"npmScope": "acme", "projects": {}})", "nx-workspace"},
      {"container inspection",
       R"([{"Id": "abc", "Created": "2026", "State": {}, "Config": {}, "Name": "/web"}])", "container-web"},
      {"container named only /", R"([{"Id": "a", "Created": "b", "State": {}, "Config": {}, "Name": "/"}])",
       "docker-container"},
      {"Composer", R"({"name": "acme/shop", "require": {}, "autoload": {}})", "acme/shop"},
      {"OpenAPI", R"({"openapi": "3.1.0", "info": {"version": "1", "title": " Pet Store "}, "paths": {}})",
       "Pet Store"},
      {"OpenAPI without a title", R"({"openapi": "3.1.0", "paths": {}})", "openapi"},
      {"array elements' keys are collected", R"([{"id": 1, "title": "Hello"}, {"id": 2}])", "Hello"},
      {"nested keys are not", R"({"a": {"b": "c"}})", "a"},
      {"an array of numbers", "[1, 2, 3]", std::nullopt},
      {"an empty object", "{}", std::nullopt},
      {"the key pattern outside JSON", R"(const config = {"count": 3, 'other': 4})", "count"},
      {"single-quoted keys are not found", "x = {'count': 3}", std::nullopt},
      {"only skipped keys", R"({"id": 1, "_id": 2, "meta": {}})", std::nullopt},
      {"escapes stay as written", R"({"na\"me": 1})", "na\\\"me"},
      {"an unclosed string runs to the end", R"({"title": "Unfinished)", "Unfinished"},
      {"error values name the file", R"({"error": "  Not Found  ", "status": 404})", "Not Found"},
  };
  expect_namer(name_json, cases);

  // A cut inside a multi-byte character with no late space: the text before that character.
  const std::string accented = R"({"title": ")" + std::string(59, 'a') + "\xC3\xA9" + R"(b"})";
  // The accented letter fills bytes 59 and 60, counted from zero, so a plain cut at 60 would leave
  // half of it and invalid UTF-8.
  EXPECT_EQ(name_json(accented), std::string(59, 'a'));
}

TEST(JsonNamer, PairScan) {
  // Five keys occur in the text but only four pairs are expected, since `d` sits one level down.
  const auto pairs = scan_json_pairs(R"({"a": "x", "b": 2, "c": {"d": "e"}, "f": "g\"h"})");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].key, "a");
  EXPECT_EQ(pairs[0].value, "x");
  // A value that is not a string still yields a pair; only its value is missing, so the key can
  // serve as a name.
  EXPECT_EQ(pairs[1].value, std::nullopt);
  EXPECT_EQ(pairs[2].key, "c");
  // An escaped quote does not end the string, and its backslash is kept in the value.
  EXPECT_EQ(pairs[3].value, "g\\\"h");
  std::string many = "{";
  for (int i = 0; i < 50; ++i) many += "\"k" + std::to_string(i) + "\": 1,";
  // The scan stops after 40 pairs, so keys beyond that cannot influence the name.
  EXPECT_EQ(scan_json_pairs(many).size(), 40u);
  EXPECT_EQ(find_json_pair_value(pairs, "a"), "x");
  EXPECT_EQ(find_json_pair_value(pairs, "zz"), std::nullopt);
  // Skipped keys are compared without regard to case. `type` is special: it is skipped only when
  // its value is a schema word such as `array`, and with no string value it remains a possible
  // name.
  EXPECT_TRUE(is_skipped_json_key("Created_At", std::nullopt));
  EXPECT_TRUE(is_skipped_json_key("TYPE", std::string("Array")));
  EXPECT_FALSE(is_skipped_json_key("type", std::nullopt));
}

// Blank lines before the first record are passed over, but after that only one line counts: when
// its sole key is `id`, the better key on the next line is not consulted.
TEST(JsonLinesNamer, FirstNonBlankLineOnly) {
  EXPECT_EQ(name_jsonl("\n  \n{\"event\": \"signup\"}\n"), "event");
  EXPECT_EQ(name_jsonl("{\"id\": 1}\n{\"event\": \"x\"}\n"), std::nullopt);
  EXPECT_EQ(name_jsonl(" \n"), std::nullopt);
}

// The separator is chosen by counting: two tabs beat one comma, but at one each the comma wins and
// the first cell keeps its tab, as in `id\tx`. The shape is the fallback when no header tells
// anything, and its row count leaves out the header line. Empty cells do not count as columns, so
// a line of them gives no name, not even a shape.
TEST(CsvNamer, FirstTellingHeaderElseTheShape) {
  const NamerCase cases[] = {
      {"first informative header", "name,email,created_at\nAnn,a@x,2026\n", "name"},
      {"all uninformative: the shape", "id,created_at,lat,lng\n1,2,3,4\n5,6,7,8\n", "4-cols-2-rows"},
      {"a single line", "id,x", "2-cols"},
      {"tabs win when more", "id\tregion\tcity,state\n", "region"},
      {"a tie goes to commas", "id\tx,region\n", "id\tx"},
      {"quotes and apostrophes stripped", "\"Customer Name\",\"'Total'\"\n", "Customer Name"},
      {"placeholder columns", "col_1,column3,var_a,unnamed_0,V3,user_id,userid\n", "userid"},
      {"a blank first line", "\nname,email\n", std::nullopt},
      {"empty cells dropped", " , ,\n", std::nullopt},
      {"carriage returns", "ID,Amount\r\n1,2\r\n", "Amount"},
  };
  expect_namer(name_csv, cases);
  // The slug step drops leading digits, so the raw shape `4-cols-2-rows` loses its column count on
  // the way to the stem.
  EXPECT_EQ(suggest_name("id,created_at,lat,lng\n1,2,3,4\n5,6,7,8\n", "csv").stem, "cols-2-rows");
}

TEST(StructuredNamers, LongFilesAreCutInsideAString) {
  // A package.json longer than 5,000 bytes whose cut falls inside a dependency string still names
  // the package: the scan takes an unclosed string to the end.
  std::string package = R"({
  "name": "@acme/storefront",
  "version": "4.2.0",
  "private": true,
  "scripts": {"dev": "vite", "build": "vite build", "test": "vitest run"},
  "dependencies": {
)";
  // Filling stops soon after 4,900 bytes, so the long description begins before the 5,000-byte
  // limit and ends well after it.
  for (int i = 0; package.size() < 4'900; ++i) package += "    \"dep-" + std::to_string(i) + "\": \"^1.2." + std::to_string(i) + "\",\n";
  package += "  },\n  \"description\": \"" + std::string(1'000, 'd') + "\"\n}\n";
  ASSERT_GT(package.size(), 5'000u);
  const std::string_view seen = namer_input(package);
  ASSERT_EQ(seen.size(), 5'000u);
  // The text holds no escaped quotes, so an odd count proves that a string is still open at the
  // cut. Should the filler change and the cut move, this fails instead of letting the test pass
  // without its point.
  ASSERT_EQ(std::count(seen.begin(), seen.end(), '"') % 2, 1) << "the cut must fall inside a string";
  EXPECT_EQ(suggest_file_name(package, "json").filename, "acme-storefront.json");

  std::string events;
  for (int i = 0; events.size() < 4'900; ++i) {
    events += R"({"event": "page_view", "path": "/products/)" + std::to_string(i) + "\"}\n";
  }
  // The oversized last record places the cut inside its query string, as the description does
  // above. The name still comes from the first line, so the damaged record must have no effect.
  events += R"({"event": "search", "query": ")" + std::string(1'000, 'q') + "\"}\n";
  const std::string_view events_seen = namer_input(events);
  ASSERT_EQ(std::count(events_seen.begin(), events_seen.end(), '"') % 2, 1) << "the cut must fall inside a string";
  EXPECT_EQ(suggest_file_name(events, "jsonl").filename, "event.jsonl");
  EXPECT_EQ(suggest_file_name("sku,price,stock\nA1,3.50,12\n", "csv").filename, "sku.csv");
}

}  // namespace
}  // namespace tw::langnaming
