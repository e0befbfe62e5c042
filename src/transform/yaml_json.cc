// json.to-yaml and yaml.to-json: reading over libfyaml's event parser (YAML 1.2), writing our own block layout.
#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "text/unicode.h"
#include "text/utf8.h"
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

std::string token_text(fy_token* token) {
  std::size_t length = 0;
  const char* text = token ? fy_token_get_text(token, &length) : nullptr;
  return text ? std::string(text, length) : std::string();
}

constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The white space at s[i] in a quoted scalar: blanks before a line break are dropped and the breaks
// folded (one is a space, n are n-1 line feeds; blanks between and after them dropped); other blanks
// stay. Returns the offset after it.
std::size_t fold_white_space(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i;
  while (j < s.size() && is_blank(s[j])) ++j;
  if (j == s.size() || (s[j] != '\n' && s[j] != '\r')) {
    out.append(s.substr(i, j - i));
    return j;
  }
  std::size_t breaks = 0;
  for (; j < s.size() && (s[j] == '\n' || s[j] == '\r' || is_blank(s[j])); ++j) {
    if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    if (s[j] == '\n' || s[j] == '\r') ++breaks;
  }
  if (breaks == 1) out += ' ';
  if (breaks > 1) out.append(breaks - 1, '\n');
  return j;
}

// A double-quoted scalar from its source between the quotes, its white space folded (an escaped blank
// stays). libfyaml 0.7.12 loses an escaped space before a line break ("a\ <LF> b"
// becomes "ab" and two bytes it never wrote), so this is read here. Nothing for an escape it does not know.
std::optional<std::string> double_quoted_value(std::string_view s) {
  std::string out;
  auto hex = [&](std::size_t at, int digits) -> std::optional<char32_t> {
    if (at + digits > s.size()) return std::nullopt;
    char32_t value = 0;
    for (int k = 0; k < digits; ++k) {
      const char c = s[at + k];
      if (!hex_digit(c)) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::nullopt;
      const char e = s[i + 1];
      i += 2;
      if (e == '\n' || e == '\r') {  // an escaped break joins the lines
        if (e == '\r' && i < s.size() && s[i] == '\n') ++i;
        while (i < s.size() && is_blank(s[i])) ++i;
        continue;
      }
      static constexpr std::string_view kFrom = "0abt\tnvfre \"/\\N_LP";
      static constexpr std::u32string_view kTo = U"\0\a\b\t\t\n\v\f\r\x1B \"/\\\x85\xA0\u2028\u2029";
      if (const auto k = kFrom.find(e); k != std::string_view::npos) {
        text::append_utf8(out, kTo[k]);
        continue;
      }
      const int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
      auto code = digits ? hex(i, digits) : std::nullopt;
      if (!code) return std::nullopt;
      i += digits;
      if (*code >= 0xD800 && *code <= 0xDBFF && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
        if (auto low = hex(i + 2, 4); low && *low >= 0xDC00 && *low <= 0xDFFF) {
          *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          i += 6;
        }
      }
      if ((*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF) *code = text::kReplacementCharacter;
      text::append_utf8(out, *code);
      continue;
    }
    if (c == '\n' || c == '\r' || is_blank(c)) {
      i = fold_white_space(s, i, out);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// A single-quoted scalar from its source between the quotes, folded as above, two quotes being one.
// libfyaml 0.7.12 reads escaped quotes in a row wrongly ('a''''b' as "a'''"), so this is read here.
std::string single_quoted_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\n' || c == '\r' || is_blank(c)) {
      i = fold_white_space(s, i, out);
      continue;
    }
    out += c;
    i += c == '\'' ? 2 : 1;
  }
  return out;
}

// The token's text read chunk by chunk. libfyaml 0.7.12 sometimes gives a block scalar a longer text than
// it writes (the rest is memory it never set); its chunks are then shorter than that text's length.
std::string iterated_text(fy_token* token) {
  std::string out;
  fy_token_iter* iter = fy_token_iter_create(token);
  if (!iter) return out;
  const fy_iter_chunk* chunk = nullptr;
  int error = 0;
  while ((chunk = fy_token_iter_chunk_next(iter, chunk, &error))) out.append(chunk->str, chunk->len);
  fy_token_iter_destroy(iter);
  return out;
}

// The source of a quoted scalar between its quotes, from the token's place in the text.
std::optional<std::string_view> quoted_source(std::string_view text, fy_token* token, char quote) {
  const fy_mark* start = fy_token_start_mark(token);
  const fy_mark* end = fy_token_end_mark(token);
  if (!start || !end || start->input_pos == 0 || start->input_pos > end->input_pos || end->input_pos >= text.size() ||
      text[start->input_pos - 1] != quote || text[end->input_pos] != quote) {
    return std::nullopt;
  }
  return text.substr(start->input_pos, end->input_pos - start->input_pos);
}

// A quoted or block scalar is a string, and so is any scalar with the "!" tag; another explicit tag
// types the text as a plain scalar would be.
JsonValue scalar_value(const std::string& text, fy_token* value, fy_token* tag) {
  if (tag) {
    const std::string name = token_text(tag);
    if (name == kStringTag || name == "!") return JsonValue(text);
    return resolve_plain(text);
  }
  if (fy_token_scalar_style(value) != FYSS_PLAIN) return JsonValue(text);
  return resolve_plain(text);
}

std::string at_mark(const fy_mark* mark) {
  if (!mark) return {};
  return " at line " + std::to_string(mark->line + 1) + " column " + std::to_string(mark->column + 1);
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

// The parser with its diagnostics kept, not printed: the first error becomes the run's description.
class YamlParser {
 public:
  explicit YamlParser(std::string_view text) : text_(text) {
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
    diag_cfg.colorize = false;
    diag_ = fy_diag_create(&diag_cfg);
    if (diag_) fy_diag_set_collect_errors(diag_, true);
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2 |
                                                FYPCF_JSON_NONE);
    cfg.diag = diag_;
    parser_ = diag_ ? fy_parser_create(&cfg) : nullptr;
    if (parser_ && fy_parser_set_string(parser_, text.data(), text.size()) != 0) {
      fy_parser_destroy(parser_);
      parser_ = nullptr;
    }
  }
  ~YamlParser() {
    if (parser_) fy_parser_destroy(parser_);
    if (diag_) fy_diag_destroy(diag_);
  }
  YamlParser(const YamlParser&) = delete;
  YamlParser& operator=(const YamlParser&) = delete;

  struct EventFree {
    fy_parser* parser;
    void operator()(fy_event* event) const { fy_parser_event_free(parser, event); }
  };
  using Event = std::unique_ptr<fy_event, EventFree>;

  // The next event; null at the end of the stream or on a reader error (see failed()).
  Event next() { return Event(parser_ ? fy_parser_parse(parser_) : nullptr, EventFree{parser_}); }
  bool failed() const { return !parser_ || fy_parser_get_stream_error(parser_); }

  std::string error() const {
    if (diag_) {
      void* iter = nullptr;
      while (fy_diag_error* e = fy_diag_errors_iterate(diag_, &iter)) {
        if (e->type < FYET_ERROR || !e->msg) continue;
        // An error at the end is placed after a line break the reader adds to a text without one.
        TextPosition at{static_cast<std::size_t>(std::max(e->line, 1)), static_cast<std::size_t>(std::max(e->column, 1))};
        const TextPosition end = text_position(text_, text_.size());
        if (at.line > end.line || (at.line == end.line && at.column > end.column)) at = end;
        return std::string(e->msg) + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
      }
    }
    return "the reader could not read the text";
  }

 private:
  std::string_view text_;
  fy_diag* diag_ = nullptr;
  fy_parser* parser_ = nullptr;
};

// The position of the first malformed UTF-8 sequence, if any.
std::optional<TextPosition> malformed_utf8(std::string_view text) {
  if (text::is_valid_utf8(text)) return std::nullopt;
  std::size_t i = 0;
  while (i < text.size() && text::utf8_sequence_length(text, i) != 0) i += text::utf8_sequence_length(text, i);
  return text_position(text, i);
}

// libfyaml 0.7.12 frees a key twice when a value indicator inside an explicit key is followed by a tab
// and a block indicator or a NUL ("? a: \t|"), a text it refuses anyway. That pattern anywhere in a text with an
// explicit key is refused before the reader sees it, at the tab, in the reader's words. Its offset, if any.
std::optional<std::size_t> tab_that_breaks_the_reader(std::string_view text) {
  auto blank_or_end = [&](std::size_t i) {
    return i >= text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
  };
  bool explicit_key = false;
  for (std::size_t i = 0; i < text.size() && !explicit_key; ++i) {
    explicit_key = text[i] == '?' && (i == 0 || blank_or_end(i - 1) || text[i - 1] == '-') && blank_or_end(i + 1);
  }
  if (!explicit_key) return std::nullopt;
  for (std::size_t i = text.find(':'); i != std::string_view::npos; i = text.find(':', i + 1)) {
    std::size_t j = i + 1;
    std::optional<std::size_t> tab;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
      if (text[j] == '\t' && !tab) tab = j;
      ++j;
    }
    if (!tab || j >= text.size()) continue;
    const char c = text[j];
    if (c == '|' || c == '>' || c == '?' || c == ':' || c == '\0' || (c == '-' && blank_or_end(j + 1))) return tab;
  }
  return std::nullopt;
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

// Characters YAML allows in a document as they are; of these, the ones some readers take for line
// breaks (NEL, LS, PS) and the byte order mark are escaped too.
bool written_as_is(char32_t c) {
  if (c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Every character written as it is; LF also when `breaks`.
bool all_as_is(std::string_view text, bool breaks) {
  if (!text::is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next_code_point(text, i);
    if (!(written_as_is(c) || (breaks && c == '\n'))) return false;
  }
  return true;
}

// Words older YAML readers take for booleans.
bool looks_like_yaml11_scalar(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return lower == "y" || lower == "n" || lower == "yes" || lower == "no" || lower == "on" || lower == "off";
}

bool plain_allowed(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos) return false;
  if (text.starts_with("...")) return false;  // a document end marker at the start of a line
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  if (!all_as_is(text, false)) return false;
  return resolve_plain(text).is_string() && !looks_like_yaml11_scalar(text);
}

// A literal block keeps every line as written, so only the first line with text must not start with a
// space (that would change the detected indentation) and no character may need an escape.
bool literal_allowed(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  const auto first = text.find_first_not_of('\n');
  if (first == std::string_view::npos || text[first] == ' ') return false;
  return all_as_is(text, true);
}

void append_double_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::next_code_point(text, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\0': out += "\\0"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\v': out += "\\v"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case 0x1B: out += "\\e"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    if (written_as_is(c) && !(c == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD")) {
      out.append(text.substr(start, i - start));
    } else if (c == 0xFFFD) {
      out += "\\uFFFD";  // a malformed sequence
    } else {
      const int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
      out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  out += '"';
}

void append_single_quoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

void append_indent(std::string& out, std::size_t width) { out.append(width, ' '); }

// Block style with two spaces a level; a sequence under a key starts at the key's column ("a:\n- 1").
class YamlWriter {
 public:
  std::string take() { return std::move(out_); }

  // Where a node goes: the whole document, after "key:", or after "- ".
  enum class Place { Root, Value, Item };

  // `column`: the column of the key or of the dash before the node (0 at the root).
  void node(const JsonValue& value, std::size_t column, Place place) {
    switch (value.kind()) {
      case JsonValue::Kind::Array: {
        const auto& items = value.as_array();
        if (items.empty()) return scalar_text("[]", place);
        const std::size_t at = place == Place::Item ? column + 2 : column;
        bool first = true;
        if (place == Place::Value) out_ += '\n';
        for (const JsonValue& item : items) {
          if (!first || place == Place::Value) append_indent(out_, at);
          first = false;
          out_ += "- ";
          node(item, at, Place::Item);
        }
        return;
      }
      case JsonValue::Kind::Object: {
        const auto& members = value.as_object().members();
        if (members.empty()) return scalar_text("{}", place);
        const std::size_t at = place == Place::Root ? 0 : column + 2;
        bool first = true;
        if (place == Place::Value) out_ += '\n';
        for (const auto& [key, item] : members) {
          if (!first || place == Place::Value) append_indent(out_, at);
          first = false;
          this->key(key, at);
          node(item, at, Place::Value);
        }
        return;
      }
      case JsonValue::Kind::String: return string(value.as_string(), column, place);
      case JsonValue::Kind::Null: return scalar_text("null", place);
      case JsonValue::Kind::Boolean: return scalar_text(value.as_bool() ? "true" : "false", place);
      default: return scalar_text(json_number_text(value), place);
    }
  }

 private:
  void scalar_text(std::string_view text, Place place) {
    if (place == Place::Value) out_ += ' ';
    out_ += text;
    out_ += '\n';
  }

  // Plain where it reads back as the same string, else single-quoted, else double-quoted with escapes.
  static std::string one_line(const std::string& text) {
    if (plain_allowed(text)) return text;
    std::string written;
    if (all_as_is(text, false)) {
      append_single_quoted(written, text);
    } else {
      append_double_quoted(written, text);
    }
    return written;
  }

  // A key is one line; one longer than an implicit key may be (1024 characters) is written after "? ".
  void key(const std::string& text, std::size_t column) {
    const std::string written = one_line(text);
    if (written.size() <= 1024) {
      out_ += written;
      out_ += ':';
      return;
    }
    out_ += "? ";
    out_ += written;
    out_ += '\n';
    append_indent(out_, column);
    out_ += ':';
  }

  void string(const std::string& text, std::size_t column, Place place) {
    if (literal_allowed(text)) return literal(text, place == Place::Root ? 2 : column + 2, place);
    scalar_text(one_line(text), place);
  }

  // "|-" without a final line break, "|" with one, "|+" with more; empty lines are written empty.
  void literal(std::string_view text, std::size_t indent, Place place) {
    std::size_t breaks = 0;
    while (breaks < text.size() && text[text.size() - 1 - breaks] == '\n') ++breaks;
    if (place == Place::Value) out_ += ' ';
    out_ += breaks == 0 ? "|-\n" : breaks == 1 ? "|\n" : "|+\n";
    std::size_t start = 0;
    const std::size_t end = text.size() - (breaks > 0 ? 1 : 0);
    while (start <= end) {
      std::size_t stop = text.find('\n', start);
      if (stop == std::string_view::npos || stop > end) stop = end;
      if (stop > start) {
        append_indent(out_, indent);
        out_.append(text.substr(start, stop - start));
      }
      out_ += '\n';
      start = stop + 1;
    }
  }

  std::string out_;
};

}  // namespace

std::variant<JsonValue, std::string> read_yaml_document(std::string_view text, const YamlLimits& limits) {
  if (auto at = malformed_utf8(text)) {
    return "invalid UTF-8 at line " + std::to_string(at->line) + " column " + std::to_string(at->column);
  }
  if (auto tab = tab_that_breaks_the_reader(text)) {
    const TextPosition at = text_position(text, *tab);
    return "cannot use tab for indentation of block entry at line " + std::to_string(at.line) + " column " +
           std::to_string(at.column);
  }
  YamlParser parser(text);
  std::vector<Frame> stack;
  std::unordered_map<std::string, Anchored> anchors;
  std::optional<JsonValue> root;
  std::size_t documents = 0;
  std::size_t alias_nodes = 0;
  std::size_t alias_bytes = 0;

  auto too_many = [&](const fy_mark* mark) {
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
    YamlParser::Event event = parser.next();
    if (!event) {
      if (parser.failed()) return parser.error();
      if (!root) return std::string("EOF while parsing a value");
      return std::move(*root);
    }
    const fy_mark* mark = fy_event_start_mark(event.get());
    switch (event->type) {
      case FYET_DOCUMENT_START:
        if (++documents > 1) return std::string("deserializing from YAML containing more than one document is not supported");
        break;
      case FYET_SCALAR: {
        // A quoted scalar is read from its source before libfyaml is asked for its text: 0.7.12 leaks the
        // buffer it formats some single-quoted scalars into.
        std::optional<std::string> decoded;
        const auto style = fy_token_scalar_style(event->scalar.value);
        const bool quoted = style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
        if (quoted) {
          if (auto source = quoted_source(text, event->scalar.value, style == FYSS_SINGLE_QUOTED ? '\'' : '"')) {
            decoded = style == FYSS_SINGLE_QUOTED ? single_quoted_value(*source) : double_quoted_value(*source);
          }
        }
        std::string raw;
        if (decoded) {
          raw = std::move(*decoded);
        } else if (quoted) {
          raw = token_text(event->scalar.value);
        } else {
          // Read chunk by chunk: asking for the whole text leaks when libfyaml fails to build it.
          raw = iterated_text(event->scalar.value);
          if (fy_token_get_text_length(event->scalar.value) != raw.size()) {
            return "the reader lost the text of this scalar" + at_mark(mark);
          }
        }
        JsonValue value = scalar_value(raw, event->scalar.value, event->scalar.tag);
        if (event->scalar.anchor) anchors[token_text(event->scalar.anchor)] = Anchored{value, 1, raw.size(), raw};
        const std::size_t bytes = raw.size();
        if (auto e = deliver(std::move(value), 1, bytes, std::move(raw))) return *e + at_mark(mark);
        break;
      }
      case FYET_ALIAS: {
        auto it = anchors.find(token_text(event->alias.anchor));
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
      case FYET_SEQUENCE_START:
      case FYET_MAPPING_START: {
        if (!stack.empty() && stack.back().mapping && !stack.back().key) return "mapping keys must be scalars" + at_mark(mark);
        if (stack.size() >= static_cast<std::size_t>(limits.max_depth)) return "recursion limit exceeded" + at_mark(mark);
        Frame frame;
        frame.mapping = event->type == FYET_MAPPING_START;
        if (!frame.mapping) frame.value = JsonValue(JsonValue::Array());
        fy_token* anchor = frame.mapping ? event->mapping_start.anchor : event->sequence_start.anchor;
        if (anchor) frame.anchor = token_text(anchor);
        stack.push_back(std::move(frame));
        break;
      }
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END: {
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

std::string write_yaml_document(const JsonValue& value) {
  YamlWriter writer;
  writer.node(value, 0, YamlWriter::Place::Root);
  return writer.take();
}

TransformationOutcome transform_json_to_yaml(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::string strict;
  if (auto error = validate_json_text(ctx.text, strict)) return Failure{*error};
  JsonReadOptions options;
  options.lone_surrogates_as_replacement = true;
  options.max_depth = 512;
  options.keep_integer_digits = true;
  auto read = read_strict_json(strict, options);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid JSON: " + *error};
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::string out = write_yaml_document(std::get<JsonValue>(read));
  return transformation_outcome(ctx, std::move(out), "Converted JSON to YAML.", "JSON is already valid YAML.");
}

TransformationOutcome transform_yaml_to_json(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // Trimmed only to see whether anything is there: the reader gets the text as it stands.
  if (text::trim(ctx.text).empty()) return Failure{"Invalid YAML: document is empty."};
  YamlLimits limits;
  limits.alias_nodes = std::max(limits.alias_nodes, ctx.text.size());
  limits.alias_bytes = std::max(limits.alias_bytes, ctx.text.size() * 4);
  auto read = read_yaml_document(ctx.text, limits);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid YAML: " + *error};
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::string out = write_json_pretty(std::get<JsonValue>(read), "  ");
  return transformation_outcome(ctx, std::move(out), "Converted YAML to JSON.", "YAML is already valid JSON.");
}

}  // namespace tw::transform
