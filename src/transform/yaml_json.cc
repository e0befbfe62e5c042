// json.to-yaml and yaml.to-json, over libyaml's event parser and emitter.
#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "text/unicode.h"
#include "transform/json_bodies.h"
#include "transform/jsonc.h"
#include "transform/yaml_json.h"

namespace tw::transform {
namespace {

// ---- reading ----

bool is_digits(std::string_view s, bool (*digit)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), digit);
}
bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool octal_digit(char c) { return c >= '0' && c <= '7'; }

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_core_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && decimal_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && decimal_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (int_digits == 0 && !dot) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !decimal_digit(s[i])) return false;
    while (i < s.size() && decimal_digit(s[i])) ++i;
  }
  return i == s.size();
}

std::optional<JsonValue> integer_of(std::string_view s) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o')) {
    base = body[1] == 'x' ? 16 : 8;
    body.remove_prefix(2);
    if (!is_digits(body, base == 16 ? hex_digit : octal_digit)) return std::nullopt;
  } else if (!is_digits(body, decimal_digit)) {
    return std::nullopt;
  }
  uint64_t magnitude = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude, base);
  // A decimal beyond 64 bits reads as a float instead.
  if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
  if (!negative) return JsonValue(magnitude);
  if (magnitude <= (uint64_t{1} << 63)) return JsonValue(static_cast<int64_t>(0 - magnitude));
  return std::nullopt;
}

// The value of a plain scalar by the YAML 1.2 core schema; JSON has no infinity or NaN, so those read as null.
JsonValue resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return JsonValue();
  if (s == "true" || s == "True" || s == "TRUE") return JsonValue(true);
  if (s == "false" || s == "False" || s == "FALSE") return JsonValue(false);
  if (auto integer = integer_of(s)) return std::move(*integer);
  if (is_core_float(s)) {
    std::string_view digits = s.front() == '+' ? s.substr(1) : s;
    double d = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec == std::errc() && p == digits.data() + digits.size()) return JsonValue(d);
    if (ec == std::errc::result_out_of_range) {
      // Overflow has no JSON spelling; underflow is zero.
      const auto e = digits.find_first_of("eE");
      const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
      if (tiny) return JsonValue(digits.front() == '-' ? -0.0 : 0.0);
      return JsonValue();
    }
    return JsonValue(std::string(s));
  }
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  if (lower == ".inf" || lower == "+.inf" || lower == "-.inf" || lower == ".nan") return JsonValue();
  return JsonValue(std::string(s));
}

JsonValue scalar_value(const yaml_event_t& event) {
  const std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
  const char* tag = reinterpret_cast<const char*>(event.data.scalar.tag);
  if (tag && std::strcmp(tag, YAML_STR_TAG) == 0) return JsonValue(std::string(text));
  if (tag && std::strcmp(tag, "!") != 0) return resolve_plain(text);  // an explicit type tag
  if (event.data.scalar.style != YAML_PLAIN_SCALAR_STYLE || tag) return JsonValue(std::string(text));
  return resolve_plain(text);
}

struct Anchored {
  JsonValue value;
  std::size_t nodes = 1;
  std::size_t bytes = 0;
  std::optional<std::string> key;  // the text a scalar gives as a mapping key
};

struct Frame {
  JsonValue value;  // a sequence's items
  JsonObjectBuilder object;  // a mapping's members
  bool mapping = false;
  std::optional<std::string> key;
  std::string anchor;
  std::size_t nodes = 1;
  std::size_t bytes = 0;
};

class YamlParser {
 public:
  explicit YamlParser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~YamlParser() { yaml_parser_delete(&parser_); }
  YamlParser(const YamlParser&) = delete;
  YamlParser& operator=(const YamlParser&) = delete;

  // The next event; false on a reader error (see error()).
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

  std::string error() const {
    std::string description = parser_.problem ? parser_.problem : "unknown problem";
    const yaml_mark_t& mark = parser_.problem_mark;
    description += " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
    if (parser_.context) description += ", " + std::string(parser_.context);
    return description;
  }

 private:
  yaml_parser_t parser_;
};

struct EventGuard {
  yaml_event_t* event;
  ~EventGuard() { yaml_event_delete(event); }
};

std::string at_mark(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

std::string key_text_of(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::String: return value.as_string();
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return value.as_bool() ? "true" : "false";
    default: return json_number_text(value);
  }
}

// ---- writing ----

class YamlEmitter {
 public:
  YamlEmitter() {
    yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_output(&emitter_, &YamlEmitter::write, &out_);
    yaml_emitter_set_encoding(&emitter_, YAML_UTF8_ENCODING);
    yaml_emitter_set_indent(&emitter_, 2);
    yaml_emitter_set_width(&emitter_, -1);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
  }
  ~YamlEmitter() { yaml_emitter_delete(&emitter_); }
  YamlEmitter(const YamlEmitter&) = delete;
  YamlEmitter& operator=(const YamlEmitter&) = delete;

  // The document, or the emitter's description of its failure.
  std::variant<std::string, std::string> document(const JsonValue& value) {
    yaml_event_t event;
    bool ok = yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) && emit(event);
    ok = ok && yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) && emit(event);
    ok = ok && node(value);
    ok = ok && yaml_document_end_event_initialize(&event, 1) && emit(event);
    ok = ok && yaml_stream_end_event_initialize(&event) && emit(event);
    ok = ok && yaml_emitter_flush(&emitter_);
    if (!ok) {
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    emitter_.problem ? emitter_.problem : "cannot write the document");
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out_));
  }

 private:
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }

  bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter_, &event) != 0; }

  bool scalar(std::string_view text, yaml_scalar_style_t style) {
    yaml_event_t event;
    return yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                        reinterpret_cast<const yaml_char_t*>(text.data()), static_cast<int>(text.size()),
                                        1, 1, style) &&
           emit(event);
  }

  // A string that a YAML reader would take for something else when written plain gets quotes.
  bool string(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    if (!resolve_plain(text).is_string() || looks_like_yaml11_scalar(text)) {
      return scalar(text, YAML_SINGLE_QUOTED_SCALAR_STYLE);
    }
    if (text.find('\n') != std::string_view::npos) return scalar(text, YAML_LITERAL_SCALAR_STYLE);
    return scalar(text, YAML_ANY_SCALAR_STYLE);
  }

  // Words older YAML readers take for booleans.
  static bool looks_like_yaml11_scalar(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return lower == "y" || lower == "n" || lower == "yes" || lower == "no" || lower == "on" || lower == "off";
  }

  bool node(const JsonValue& value) {
    yaml_event_t event;
    switch (value.kind()) {
      case JsonValue::Kind::Null: return scalar("null", YAML_PLAIN_SCALAR_STYLE);
      case JsonValue::Kind::Boolean: return scalar(value.as_bool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
      case JsonValue::Kind::String: return string(value.as_string());
      case JsonValue::Kind::Array:
        if (!yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE) ||
            !emit(event)) {
          return false;
        }
        for (const JsonValue& item : value.as_array()) {
          if (!node(item)) return false;
        }
        return yaml_sequence_end_event_initialize(&event) && emit(event);
      case JsonValue::Kind::Object:
        if (!yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE) ||
            !emit(event)) {
          return false;
        }
        for (const auto& [key, item] : value.as_object().members()) {
          if (!string(key) || !node(item)) return false;
        }
        return yaml_mapping_end_event_initialize(&event) && emit(event);
      default: return scalar(json_number_text(value), YAML_PLAIN_SCALAR_STYLE);
    }
  }

  yaml_emitter_t emitter_;
  std::string out_;
};

}  // namespace

std::variant<JsonValue, std::string> read_yaml_document(std::string_view text, const YamlLimits& limits) {
  YamlParser parser(text);
  std::vector<Frame> stack;
  std::unordered_map<std::string, Anchored> anchors;
  std::optional<JsonValue> root;
  std::size_t documents = 0;
  std::size_t alias_nodes = 0;
  std::size_t alias_bytes = 0;

  auto too_many = [&](const yaml_mark_t& mark) {
    return "aliases expand beyond " + std::to_string(limits.alias_nodes) + " nodes or " +
           std::to_string(limits.alias_bytes) + " bytes" + at_mark(mark);
  };

  // Puts a finished node into its container (or makes it the root); keys of mappings must be scalars.
  auto deliver = [&](JsonValue value, std::size_t nodes, std::size_t bytes,
                     std::optional<std::string> key_text) -> std::optional<std::string> {
    if (stack.empty()) {
      root = std::move(value);
      return std::nullopt;
    }
    Frame& frame = stack.back();
    frame.nodes += nodes;
    frame.bytes += bytes;
    if (!frame.mapping) {
      frame.value.as_array().push_back(std::move(value));
    } else if (!frame.key) {
      if (!key_text) return std::string("mapping keys must be scalars");
      frame.key = std::move(*key_text);
    } else {
      frame.object.insert(std::move(*frame.key), std::move(value));
      frame.key.reset();
    }
    return std::nullopt;
  };

  for (;;) {
    yaml_event_t event;
    if (!parser.next(event)) return parser.error();
    EventGuard guard{&event};
    const yaml_mark_t mark = event.start_mark;
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) return std::string("deserializing from YAML containing more than one document is not supported");
        break;
      case YAML_STREAM_END_EVENT:
        if (!root) return std::string("EOF while parsing a value");
        return std::move(*root);
      case YAML_SCALAR_EVENT: {
        const std::string raw(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
        JsonValue value = scalar_value(event);
        if (event.data.scalar.anchor) {
          anchors[reinterpret_cast<const char*>(event.data.scalar.anchor)] = Anchored{value, 1, raw.size(), raw};
        }
        if (auto e = deliver(std::move(value), 1, raw.size(), raw)) return *e + at_mark(mark);
        break;
      }
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(reinterpret_cast<const char*>(event.data.alias.anchor));
        if (it == anchors.end()) return "unknown anchor" + at_mark(mark);
        const Anchored& anchored = it->second;
        alias_nodes += anchored.nodes;
        alias_bytes += anchored.bytes;
        if (alias_nodes > limits.alias_nodes || alias_bytes > limits.alias_bytes) return too_many(mark);
        std::optional<std::string> key = anchored.key;
        if (!key && !anchored.value.is_array() && !anchored.value.is_object()) key = key_text_of(anchored.value);
        if (auto e = deliver(anchored.value, anchored.nodes, anchored.bytes, std::move(key))) return *e + at_mark(mark);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (!stack.empty() && stack.back().mapping && !stack.back().key) return "mapping keys must be scalars" + at_mark(mark);
        if (stack.size() >= static_cast<std::size_t>(limits.max_depth)) return "recursion limit exceeded" + at_mark(mark);
        Frame frame;
        frame.mapping = event.type == YAML_MAPPING_START_EVENT;
        if (!frame.mapping) frame.value = JsonValue(JsonValue::Array());
        const yaml_char_t* anchor =
            frame.mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
        if (anchor) frame.anchor = reinterpret_cast<const char*>(anchor);
        stack.push_back(std::move(frame));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Frame frame = std::move(stack.back());
        stack.pop_back();
        if (frame.mapping) frame.value = JsonValue(frame.object.take());
        if (!frame.anchor.empty()) {
          // The kept copy counts like an expansion, so nested anchors cannot multiply the document either.
          alias_nodes += frame.nodes;
          alias_bytes += frame.bytes;
          if (alias_nodes > limits.alias_nodes || alias_bytes > limits.alias_bytes) return too_many(mark);
          anchors[frame.anchor] = Anchored{frame.value, frame.nodes, frame.bytes, std::nullopt};
        }
        if (auto e = deliver(std::move(frame.value), frame.nodes, frame.bytes, std::nullopt)) return *e + at_mark(mark);
        break;
      }
      default: break;
    }
  }
}

std::variant<std::string, std::string> write_yaml_document(const JsonValue& value) {
  YamlEmitter emitter;
  return emitter.document(value);
}

TransformationOutcome transform_json_to_yaml(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  if (auto error = validate_json_text(ctx.text)) return Failure{*error};
  JsonReadOptions options;
  options.comments_and_trailing_commas = true;
  options.max_depth = 512;
  options.keep_integer_digits = true;
  auto read = read_strict_json(ctx.text, options);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid JSON: " + *error};
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto written = write_yaml_document(std::get<JsonValue>(read));
  if (written.index() == 1) return Failure{"YAML serialization error: " + std::get<1>(written)};
  std::string out = std::move(std::get<0>(written));
  if (out.rfind("---\r\n", 0) == 0) {
    out.erase(0, 5);
  } else if (out.rfind("---\n", 0) == 0) {
    out.erase(0, 4);
  }
  return transformation_outcome(ctx, std::move(out), "Converted JSON to YAML.", "JSON is already valid YAML.");
}

TransformationOutcome transform_yaml_to_json(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = text::trim(ctx.text);
  if (text.empty()) return Failure{"Invalid YAML: document is empty."};
  YamlLimits limits;
  limits.alias_nodes = std::max(limits.alias_nodes, text.size());
  limits.alias_bytes = std::max(limits.alias_bytes, text.size() * 4);
  auto read = read_yaml_document(text, limits);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid YAML: " + *error};
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::string out = write_json_pretty(std::get<JsonValue>(read), "  ");
  return transformation_outcome(ctx, std::move(out), "Converted YAML to JSON.", "YAML is already valid JSON.");
}

}  // namespace tw::transform
