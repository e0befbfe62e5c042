// yaml.to-json on the public YAML conformance cases (the npm package in tests/transform/yaml-suite, installed
// by scripts/common.sh): a valid document gives the case's JSON value, an invalid one fails as invalid YAML.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "format_support.h"
#include "transform/json_value.h"

namespace tw::transform {
namespace {

// One test input taken from the suite. The json pointer is not owned: it points into the parsed
// files that suite() keeps for the whole run, so copying a case is cheap and the text stays valid.
struct SuiteCase {
  std::string id;
  std::string yaml;
  bool error = false;
  const JsonValue* json = nullptr;  // the expected JSON text, when the case gives one
};

// Each data file is a module whose default export is one JSON object.
std::vector<JsonValue> load_files() {
  std::vector<JsonValue> files;
  std::vector<std::filesystem::path> paths;
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception. The list is then empty, and TheDataIsInstalled reports it.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_YAML_SUITE_DIR, ec)) {
    const auto name = entry.path().filename().string();
    if (name.ends_with(".js") && name != "index.js") paths.push_back(entry.path());
  }
  // Directory iteration has no specified order, so sorting keeps the order of cases, and of
  // failure messages, the same between runs.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string module = text.str();
    const auto start = module.find("export default ");
    if (start == std::string::npos) continue;
    // The marker "export default " is 15 characters long, so the JSON starts at start + 15. A file
    // without the marker, or whose remainder is not strict JSON, adds nothing to the result.
    auto read = read_strict_json(std::string_view(module).substr(start + 15));
    if (auto* value = std::get_if<JsonValue>(&read)) files.push_back(std::move(*value));
  }
  return files;
}

// Loads the data on first use and shares it between the tests. Both statics are built once and in
// this order: cases holds pointers into files, so files must be complete first and must not change
// afterwards.
const std::vector<SuiteCase>& suite() {
  static const std::vector<JsonValue> files = load_files();
  static const std::vector<SuiteCase> cases = [] {
    std::vector<SuiteCase> out;
    for (const JsonValue& file : files) {
      const auto& list = file.as_object().find("cases")->as_array();
      for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonObject& c = list[i].as_object();
        SuiteCase sc;
        sc.id = file.as_object().find("id")->as_string();
        // The index is added only when a file has several cases: a file with id X and two cases
        // gives X/0 and X/1, while a single case stays X.
        if (list.size() > 1) sc.id += "/" + std::to_string(i);
        sc.yaml = c.find("yaml")->as_string();
        const JsonValue* fail = c.find("fail");
        // A missing or non-boolean "fail" counts as a valid document.
        sc.error = fail && fail->kind() == JsonValue::Kind::Boolean && fail->as_bool();
        const JsonValue* json = c.find("json");
        if (json && json->is_string()) sc.json = json;
        out.push_back(std::move(sc));
      }
    }
    return out;
  }();
  return cases;
}

// Call this only after is_number(): the default branch takes the value for an integer held as
// digits and parses those.
double number_of(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Unsigned: return static_cast<double>(v.as_unsigned());
    case JsonValue::Kind::Signed: return static_cast<double>(v.as_signed());
    case JsonValue::Kind::Double: return v.as_double();
    default: return std::stod(v.big_integer_digits());
  }
}

// Numbers compare by value: YAML's 1e3 is the JSON writer's 1000.0, the suite's 1000.
bool same_value(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) return number_of(a) == number_of(b);
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::Null: return true;
    case JsonValue::Kind::Boolean: return a.as_bool() == b.as_bool();
    case JsonValue::Kind::String: return a.as_string() == b.as_string();
    case JsonValue::Kind::Array:
      // The four-iterator form of std::equal also compares lengths, so an array that is a prefix
      // of the other is not equal to it.
      return std::equal(a.as_array().begin(), a.as_array().end(), b.as_array().begin(), b.as_array().end(), same_value);
    default: {
      // Members compare by key: the suite writes one case's members in another order than its YAML.
      const JsonObject& x = a.as_object();
      const JsonObject& y = b.as_object();
      // With equal sizes and unique keys, finding each member of x in y is enough; y can have no
      // extra key.
      return x.size() == y.size() && std::all_of(x.members().begin(), x.members().end(), [&](const JsonMember& m) {
               const JsonValue* other = y.find(m.first);
               return other && same_value(m.second, *other);
             });
    }
  }
}

// The case's values: one per document of the stream.
std::vector<JsonValue> values_of(const std::string& json) {
  std::vector<JsonValue> values;
  std::size_t start = 0;
  // The suite writes each document's value from the start of a line.
  for (std::size_t pos = 0; pos <= json.size(); ++pos) {
    // A value may end at the end of the text, or where a line starts with something other than a
    // space or a closing bracket. Given "1\n2\n", position 2 closes the chunk "1\n" and position
    // 4, the end, closes "2\n", which makes two values. The test pos > start also keeps pos - 1
    // from going below zero.
    if (pos < json.size() && !(pos > start && json[pos - 1] == '\n' && json[pos] != ' ' && json[pos] != ']' &&
                               json[pos] != '}')) {
      continue;
    }
    const std::string_view chunk = std::string_view(json).substr(start, pos - start);
    if (chunk.find_first_not_of(" \n") == std::string_view::npos) continue;
    auto read = read_strict_json(chunk);
    if (auto* value = std::get_if<JsonValue>(&read)) {
      values.push_back(std::move(*value));
      // start moves only after a successful parse. A chunk that does not parse is kept and tried
      // again, longer, at the next boundary. Blank text gives no values.
      start = pos;
    }
  }
  return values;
}

struct Tally {
  const char* what;
  int passed = 0;
  int total = 0;
  // Printing in the destructor gives the count at the end of the test, even when some expectations
  // failed, because EXPECT_TRUE does not stop the loop.
  ~Tally() { std::cout << what << ": " << passed << " of " << total << " pass\n"; }
};

TEST(YamlSuite, TheDataIsInstalled) {
  // The other tests loop over suite() and would pass with no cases at all, so this one fails when
  // the data is absent.
  EXPECT_GT(suite().size(), 300u) << "no cases under " << TARNWICK_YAML_SUITE_DIR
                                  << "; scripts/common.sh installs them (npm ci in tests/transform/yaml-suite)";
}

TEST(YamlSuite, ValidDocumentsGiveTheirJsonValue) {
  Tally tally{"valid documents with a JSON value"};
  for (const SuiteCase& c : suite()) {
    if (c.error || !c.json) continue;
    const auto values = values_of(c.json->as_string());
    // Texts with no value or several belong to StreamsWithoutExactlyOneDocumentFail, which selects
    // the opposite condition.
    if (values.size() != 1) continue;
    ++tally.total;
    const std::string got = testing::output_of("yaml.to-json", c.yaml);
    auto read = read_strict_json(got);
    // The alternative is checked first, so std::get is not reached when the output is not strict
    // JSON; that counts as a mismatch.
    const bool same = std::holds_alternative<JsonValue>(read) && same_value(std::get<JsonValue>(read), values[0]);
    EXPECT_TRUE(same) << c.id << " on [" << c.yaml << "]\nexpected " << c.json->as_string() << "got " << got;
    tally.passed += same;
  }
}

TEST(YamlSuite, InvalidDocumentsFailAsInvalidYaml) {
  Tally tally{"invalid documents"};
  for (const SuiteCase& c : suite()) {
    if (!c.error) continue;
    ++tally.total;
    const std::string got = testing::describe(testing::run("yaml.to-json", c.yaml));
    // rfind with position 0 can match only at the start, so this is a prefix test and the parser's
    // own message may follow.
    const bool refused = got.rfind("fail Invalid YAML: ", 0) == 0;
    EXPECT_TRUE(refused) << c.id << " on [" << c.yaml << "] gave " << got;
    tally.passed += refused;
  }
}

// One document is read; a stream of several, or of none, is refused.
TEST(YamlSuite, StreamsWithoutExactlyOneDocumentFail) {
  Tally tally{"valid streams of several documents or none"};
  for (const SuiteCase& c : suite()) {
    if (c.error || !c.json) continue;
    const auto values = values_of(c.json->as_string());
    if (values.size() == 1) continue;
    ++tally.total;
    const std::string got = testing::describe(testing::run("yaml.to-json", c.yaml));
    // An empty stream needs only the general prefix, whereas several documents must give this
    // specific message.
    const std::string expected =
        values.empty() ? "fail Invalid YAML: "
                       : "fail Invalid YAML: deserializing from YAML containing more than one document is not supported";
    const bool refused = got.rfind(expected, 0) == 0;
    EXPECT_TRUE(refused) << c.id << " on [" << c.yaml << "] gave " << got;
    tally.passed += refused;
  }
}

}  // namespace
}  // namespace tw::transform
