// url.query-to-json and url.json-to-query: form-encoded pairs and a JSON object of strings.
#include <string>
#include <unordered_map>

#include "text/form_urlencoded.h"
#include "text/unicode.h"
#include "transform/json_bodies.h"

namespace tw::transform {
namespace {

// Number of pairs or members handled between two looks at the cancel flag.
constexpr std::size_t kPairStride = 512;
constexpr char kScalarsOnly[] = "Query parameter values must be scalars or arrays of scalars.";

// The text of a scalar for one pair; null when the value is an array or an object.
std::optional<std::string> query_scalar_text(const JsonValue& value) {
  // Null becomes an empty value, so its pair ends right after the equals sign. The default branch
  // takes the remaining kinds, which are written as numbers.
  switch (value.kind()) {
    case JsonValue::Kind::Null: return std::string();
    case JsonValue::Kind::Boolean: return std::string(value.as_bool() ? "true" : "false");
    case JsonValue::Kind::String: return value.as_string();
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: return std::nullopt;
    default: return json_number_text(value);
  }
}

void add_pair(std::string& out, std::string_view name, std::string_view value) {
  // Empty output stands for "no pair yet". That holds because each pair writes at least its `=`,
  // even with an empty name and value.
  if (!out.empty()) out.push_back('&');
  text::append_form_urlencoded(out, name);
  out.push_back('=');
  text::append_form_urlencoded(out, value);
}

}  // namespace

TransformationOutcome transform_url_query_to_json(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::string_view query = text::trim(ctx.text);
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  auto pairs = text::parse_form_urlencoded(query);
  JsonObject object;
  auto& members = object.members();
  // Holds indexes and not pointers, because `members` may move its elements as it grows.
  std::unordered_map<std::string, std::size_t> position;  // name -> member index
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (k % kPairStride == 0) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
    }
    auto& [name, value] = pairs[k];
    // The map makes its own copy of the name here, which is why the original can be moved into the
    // member below. For a repeated name nothing is inserted and `it` leads to the first
    // occurrence, so that member keeps its place.
    auto [it, inserted] = position.emplace(name, members.size());
    if (inserted) {
      members.emplace_back(std::move(name), JsonValue(std::move(value)));
      continue;
    }
    JsonValue& existing = members[it->second].second;
    // Members hold only strings or arrays here. For `a=1&a=2&a=3` the first pair stores the string
    // 1, the second turns it into an array of 1 and 2, and the third appends 3.
    if (existing.is_string()) {
      JsonValue::Array both;
      both.emplace_back(std::move(existing.as_string()));
      both.emplace_back(std::move(value));
      // Both strings are moved into the new array before this assignment replaces the value that
      // held the first one.
      existing = JsonValue(std::move(both));
    } else {
      existing.as_array().emplace_back(std::move(value));
    }
  }
  std::string out = write_json_pretty(JsonValue(std::move(object)), "  ");
  return transformation_outcome(ctx, std::move(out), "Converted query string to JSON.",
                                "Query string already matches the JSON output.");
}

TransformationOutcome transform_url_json_to_query(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto read = read_strict_json(ctx.text);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid JSON: " + *error};
  // Refers into `read`, which must stay alive until the last pair is written.
  const JsonValue& value = std::get<JsonValue>(read);
  if (!value.is_object()) return Failure{"JSON to Query String requires a top-level object."};
  const auto& members = value.as_object().members();
  std::string out;
  for (std::size_t m = 0; m < members.size(); ++m) {
    if (m % kPairStride == 0) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
    }
    const auto& [name, member] = members[m];
    if (member.is_array()) {
      // Each item becomes a pair of its own under the same name: `{"a":["x","y"]}` gives
      // `a=x&a=y`. An empty array writes nothing, so its name is absent from the query.
      for (const JsonValue& item : member.as_array()) {
        auto scalar = query_scalar_text(item);
        // A nested array or object fails the whole run, and the pairs written so far are dropped.
        if (!scalar) return Failure{kScalarsOnly};
        add_pair(out, name, *scalar);
      }
      continue;
    }
    auto scalar = query_scalar_text(member);
    if (!scalar) return Failure{kScalarsOnly};
    add_pair(out, name, *scalar);
  }
  return transformation_outcome(ctx, std::move(out), "Converted JSON to a query string.",
                                "JSON already matches the query-string output.");
}

}  // namespace tw::transform
