// Key case of a JSON text: each property name token that changes is replaced in place, so comments,
// layout and values stay byte for byte.
#include <algorithm>
#include <vector>

#include "text/utf8.h"
#include "transform/json_value.h"
#include "transform/jsonc.h"
#include "transform/text_bodies.h"
#include "transform/text_rules.h"

namespace tw::transform {
namespace {

// Number of keys or edits handled between two looks at the cancel flag.
constexpr std::size_t kStride = 512;

enum class KeyStyle { Camel, Snake, Kebab, Title, Sponge };

// Expects a hexadecimal digit: whatever is not 0-9 or a-f is computed as A-F. Callers pass only
// the digits of escapes in a validated token.
unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

// The text of a string token the reader has accepted (quotes included); a lone surrogate escape
// reads as U+FFFD.
std::string decode_key(std::string_view token) {
  const std::string_view s = token.substr(1, token.size() - 2);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out.push_back(s[i]);
      continue;
    }
    // Steps onto the character after the backslash. An accepted token has one there, so this stays
    // inside s.
    const char e = s[++i];
    switch (e) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto unit_at = [&](std::size_t at) {
          return (hex_value(s[at]) << 12) | (hex_value(s[at + 1]) << 8) | (hex_value(s[at + 2]) << 4) |
                 hex_value(s[at + 3]);
        };
        // i stands on the "u", so the digits are at i + 1 to i + 4. Adding 4 leaves i on the last
        // digit, and the loop's own increment moves past it.
        char32_t c = unit_at(i + 1);
        i += 4;
        // A high surrogate needs a second complete escape behind it; the bound i + 6 covers its
        // backslash, "u" and four digits.
        if (c >= 0xD800 && c <= 0xDBFF && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
          const char32_t low = unit_at(i + 3);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        // Reached by a low surrogate on its own or a high one without its partner. In the second
        // case i has not moved past the following escape, which is then decoded by itself.
        if (c >= 0xD800 && c <= 0xDFFF) c = text::kReplacementCharacter;
        text::append_utf8(out, c);
        break;
      }
      default: out.push_back(e); break;  // '"', '\\' and '/'
    }
  }
  return out;
}

// Takes the decoded key, not the token, so escapes such as \n are seen as the characters they
// stand for. The sponge call gets no cancel flag; convert_keys checks between keys instead.
std::string convert_key_case(const std::string& key, KeyStyle style) {
  switch (style) {
    case KeyStyle::Camel: return convert_identifier_case(key, IdentifierCase::Camel);
    case KeyStyle::Snake: return convert_identifier_case(key, IdentifierCase::Snake);
    case KeyStyle::Kebab: return convert_identifier_case(key, IdentifierCase::Kebab);
    case KeyStyle::Title: return convert_identifier_case(key, IdentifierCase::Title);
    case KeyStyle::Sponge: {
      std::string out;
      append_sponge_case(out, key);
      return out;
    }
  }
  return key;
}

// A half-open byte range of the original text, quotes included, and the quoted string that takes
// its place.
struct KeyEdit {
  std::string replacement;
  std::size_t start;
  std::size_t end;
};

// Builds the new text from left to right: the untouched stretch before each edit, the replacement,
// and at the end the rest. For {"a_b":1} with an edit of range 1 to 6, "{" is copied, the new key
// follows, and ":1}" is the tail.
std::variant<std::string, Failure> apply_key_edits(const TransformationContext& ctx, std::vector<KeyEdit>& edits) {
  const std::string_view text = ctx.text;
  if (edits.empty()) return std::string(text);
  // The copying below depends on rising start offsets.
  std::stable_sort(edits.begin(), edits.end(), [](const KeyEdit& a, const KeyEdit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  for (std::size_t k = 0; k < edits.size(); ++k) {
    if (k % kStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    const KeyEdit& e = edits[k];
    // Each range must start at or after the end of the one before and lie within the text;
    // otherwise substr would copy wrong stretches or throw.
    if (e.start < cursor || e.end > text.size() || e.end < e.start) {
      return Failure{"Invalid JSON: encountered overlapping key ranges."};
    }
    out.append(text.substr(cursor, e.start - cursor));
    out.append(e.replacement);
    cursor = e.end;
  }
  out.append(text.substr(cursor));
  return out;
}

// Validation supplies the key tokens, each is decoded and converted, and only the changed ones
// become edits. Offsets refer to ctx.text throughout, so nothing may alter the text before the
// edits are applied.
TransformationOutcome convert_keys(TransformationContext& ctx, KeyStyle style, const char* done, const char* already) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  std::vector<JsonKeyToken> keys;
  // One call both checks the text and fills keys; on an error the run ends before any token is
  // decoded, which decode_key relies on.
  if (auto error = validate_json_text(ctx.text, keys)) return Failure{*error};
  std::vector<KeyEdit> edits;
  for (std::size_t n = 0; n < keys.size(); ++n) {
    // The flag was read on entry, so the first look here comes at the 512th key, not the first.
    if ((n + 1) % kStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    const JsonKeyToken& token = keys[n];
    const std::string key = decode_key(ctx.text.substr(token.start, token.end - token.start));
    std::string converted = convert_key_case(key, style);
    // Compares decoded forms, so a key that does not change keeps its original spelling, escapes
    // included.
    if (converted == key) continue;
    std::string quoted;
    // Adds the quotes and escapes again, since the range being replaced includes both.
    append_json_string(quoted, converted);
    edits.push_back({std::move(quoted), token.start, token.end});
  }
  auto applied = apply_key_edits(ctx, edits);
  if (auto* failure = std::get_if<Failure>(&applied)) return *failure;
  return transformation_outcome(ctx, std::move(std::get<std::string>(applied)), done, already);
}

}  // namespace

TransformationOutcome transform_json_keys_camel_case(TransformationContext& ctx) {
  return convert_keys(ctx, KeyStyle::Camel, "Converted JSON keys to camelCase.", "JSON keys are already in camelCase.");
}

TransformationOutcome transform_json_keys_snake_case(TransformationContext& ctx) {
  return convert_keys(ctx, KeyStyle::Snake, "Converted JSON keys to snake_case.", "JSON keys are already in snake_case.");
}

TransformationOutcome transform_json_keys_kebab_case(TransformationContext& ctx) {
  return convert_keys(ctx, KeyStyle::Kebab, "Converted JSON keys to kebab-case.", "JSON keys are already in kebab-case.");
}

TransformationOutcome transform_json_keys_title_case(TransformationContext& ctx) {
  return convert_keys(ctx, KeyStyle::Title, "Converted JSON keys to Title Case.", "JSON keys are already in Title Case.");
}

TransformationOutcome transform_json_keys_sponge_case(TransformationContext& ctx) {
  return convert_keys(ctx, KeyStyle::Sponge, "Applied sponge case to JSON keys.", "JSON keys are already in sponge case.");
}

}  // namespace tw::transform
