/*
 * Checks JSON text by recursive descent without building a value, tolerating comments and trailing
 * commas on the way. The public overloads share one walk and differ only in what it collects:
 * nothing, the ranges of property names, or the ranges strict JSON lacks. The first error travels
 * up through the nested calls as a byte offset and becomes a line and column once, at the end. The
 * strict text is made after a successful walk by blanking the collected ranges in a copy, so its
 * length equals the input's.
 */
#include "transform/jsonc.h"

#include <algorithm>
#include <cstddef>

#include "transform/json_value.h"

namespace tw::transform {
namespace {

// Bounds the recursion of value(), array() and object(), and so the stack they use. The outermost
// value has depth 0, so 512 nested brackets pass and the 513th is refused at its own offset.
constexpr int kMaxDepth = 512;

struct ParseError {
  const char* message;
  std::size_t at;  // byte offset of the offending token
};

// A byte range that strict JSON does not have: a comment or a trailing comma.
struct Extra {
  std::size_t start;
  std::size_t end;
};

class Reader {
 public:
  // Either collector may be null, and then its ranges are dropped. The reader keeps only a view,
  // so the text must outlive it.
  Reader(std::string_view text, std::vector<JsonKeyToken>* keys, std::vector<Extra>* extras)
      : s_(text), keys_(keys), extras_(extras) {}

  // Empty (no value at all) is told apart from every other outcome.
  std::optional<ParseError> run(bool& empty) {
    empty = false;
    if (auto e = skip_trivia()) return e;
    // Tested after the trivia is skipped, so text made only of white space and comments counts as
    // empty too.
    if (pos_ >= s_.size()) {
      empty = true;
      return std::nullopt;
    }
    if (auto e = value(0)) return e;
    if (auto e = skip_trivia()) return e;
    // Whatever is left here is a second value or stray text: `1 2` fails at offset 2.
    if (pos_ < s_.size()) return ParseError{"Text cannot contain more than one JSON value", pos_};
    return std::nullopt;
  }

 private:
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  // Leaves pos_ on the first byte that belongs to neither white space nor a comment, or at the
  // end. A slash that starts no comment is left in place for the caller to refuse.
  std::optional<ParseError> skip_trivia() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        // The range stops before the line feed, which the next round takes as white space. Without
        // a line feed the comment runs to the end of the text.
        const std::size_t end = s_.find('\n', pos_);
        extra(pos_, end == std::string_view::npos ? s_.size() : end);
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        const std::size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return ParseError{"Unterminated comment", pos_};
        extra(pos_, end + 2);
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Expects trivia to be skipped already. `depth` is the number of brackets open around this
  // value, and each container passes its own raised count down.
  std::optional<ParseError> value(int depth) {
    if (at_end()) return ParseError{"Unexpected end of text", pos_};
    const char c = peek();
    switch (c) {
      case '{':
      case '[':
        if (depth >= kMaxDepth) return ParseError{"Maximum nesting depth exceeded", pos_};
        return c == '{' ? object(depth + 1) : array(depth + 1);
      case '"': return string();
      case '\'': return ParseError{"Single-quoted strings are not allowed", pos_};
      case '+': return ParseError{"Unary plus on numbers is not allowed", pos_};
      default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (is_word_char(c)) return word();
    return ParseError{"Unexpected token", pos_};
  }

  static bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
  }

  // Takes the whole run of word characters before comparing, so `nullx` is refused as one token at
  // its start instead of passing as null with something after it.
  std::optional<ParseError> word() {
    const std::size_t start = pos_;
    while (!at_end() && is_word_char(peek())) ++pos_;
    const std::string_view w = s_.substr(start, pos_ - start);
    if (w == "true" || w == "false" || w == "null") return std::nullopt;
    return ParseError{"Unexpected token", start};
  }

  // Stops at the first byte that cannot continue the number and leaves it to the caller. In `[1x]`
  // the number ends after 1, and before_element() then reports the missing comma at x.
  std::optional<ParseError> number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    // Must come before the zero branch, which would accept the 0 of `0x1F` and leave the x to a
    // less telling error.
    if (pos_ + 1 < s_.size() && s_[pos_] == '0' && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
      return ParseError{"Hexadecimal numbers are not allowed", start};
    }
    if (at_end() || peek() < '0' || peek() > '9') return ParseError{"Expected digit", pos_};
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return ParseError{"Leading zeros are not allowed", start};
    } else {
      digits();
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return ParseError{"Expected digit", pos_};
      digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      // The sign is optional but a digit must follow: `1e+3` passes, while `1e+` fails at the
      // offset after the plus.
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return ParseError{"Expected digit", pos_};
      digits();
    }
    return std::nullopt;
  }

  void digits() {
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
  }

  static bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Starts with pos_ on the opening quote and, on success, leaves it one past the closing quote.
  // object() relies on both ends for the range of a property name.
  std::optional<ParseError> string() {
    const std::size_t start = pos_;
    ++pos_;
    while (!at_end()) {
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      if (c == '\\') {
        const std::size_t escape = pos_;
        ++pos_;
        // A backslash as the last byte leaves the loop and is reported as an unterminated string,
        // at the opening quote.
        if (at_end()) break;
        const char e = peek();
        if (e == 'u') {
          for (int i = 1; i <= 4; ++i) {
            // pos_ is on the `u`, so the four digits sit at pos_ + 1 to pos_ + 4. The bound is
            // tested before each read, and the jump of 5 then covers the `u` and its digits.
            if (pos_ + i >= s_.size() || !is_hex(s_[pos_ + i])) return ParseError{"Invalid unicode escape", escape};
          }
          pos_ += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
          return ParseError{"Invalid escape", escape};
        }
        ++pos_;
        continue;
      }
      // Without the cast, a platform with signed char would see UTF-8 bytes from 0x80 up as
      // negative and refuse them as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return ParseError{"Control characters are not allowed in strings", pos_};
      }
      ++pos_;
    }
    return ParseError{"Unterminated string literal", start};
  }

  // Before an element: the closing bracket (sets `closed`), or the comma after the previous element,
  // which may be followed by the closing bracket (a trailing comma).
  std::optional<ParseError> before_element(bool first, char close, const char* unterminated, bool& closed) {
    closed = false;
    // Round 0 meets the closing bracket or the comma, round 1 whatever follows that comma. In
    // `[1,]` round 0 takes the comma and round 1 finds the bracket, so the comma is noted as an
    // extra. For the first element round 0 returns at once, which leaves the comma of `[,]` for
    // array() to refuse.
    for (int round = 0; round < 2; ++round) {
      if (auto e = skip_trivia()) return e;
      if (at_end()) return ParseError{unterminated, pos_};
      if (peek() == close) {
        // A comment between the comma and the bracket has been noted by now, so the extras are not
        // in order of their start. Code that uses them must not count on sorted ranges.
        if (round == 1 && extras_) extras_->push_back({comma_, comma_ + 1});
        ++pos_;
        closed = true;
        return std::nullopt;
      }
      if (first || round == 1) return std::nullopt;
      if (peek() != ',') return ParseError{"Expected comma", pos_};
      // One field serves all nesting levels, because no value is read between this line and the
      // use of comma_ in round 1.
      comma_ = pos_++;
    }
    return std::nullopt;
  }

  std::optional<ParseError> array(int depth) {
    ++pos_;  // [
    for (bool first = true;; first = false) {
      bool closed = false;
      if (auto e = before_element(first, ']', "Unterminated array", closed)) return e;
      if (closed) return std::nullopt;
      if (peek() == ',') return ParseError{"Unexpected token", pos_};
      if (auto e = value(depth)) return e;
    }
  }

  std::optional<ParseError> object(int depth) {
    ++pos_;  // {
    for (bool first = true;; first = false) {
      bool closed = false;
      if (auto e = before_element(first, '}', "Unterminated object", closed)) return e;
      if (closed) return std::nullopt;
      if (peek() == '\'') return ParseError{"Single-quoted strings are not allowed", pos_};
      if (peek() != '"') return ParseError{"Expected string for object property", pos_};
      const std::size_t key_start = pos_;
      if (auto e = string()) return e;
      // Added before the value is read, which puts an outer name ahead of the names inside its
      // value. A later error leaves the names gathered so far in the caller's vector.
      if (keys_) keys_->push_back({key_start, pos_});
      if (auto e = skip_trivia()) return e;
      if (at_end() || peek() != ':') return ParseError{"Expected colon", pos_};
      ++pos_;
      if (auto e = skip_trivia()) return e;
      if (auto e = value(depth)) return e;
    }
  }

  // Skips the range and notes it.
  void extra(std::size_t start, std::size_t end) {
    if (extras_) extras_->push_back({start, end});
    pos_ = end;
  }

  std::string_view s_;
  std::vector<JsonKeyToken>* keys_;
  std::vector<Extra>* extras_;
  std::size_t pos_ = 0;
  std::size_t comma_ = 0;  // the last comma read
};

std::string position_of(std::string_view text, std::size_t at) {
  const TextPosition p = text_position(text, at);
  return " on line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

std::optional<std::string> check_json_text(std::string_view text, std::vector<JsonKeyToken>* keys,
                                           std::vector<Extra>* extras = nullptr) {
  Reader reader(text, keys, extras);
  bool empty = false;
  if (auto error = reader.run(empty)) {
    return "Invalid JSON: " + std::string(error->message) + position_of(text, error->at);
  }
  // Carries no position, as there is no offending token to point at.
  if (empty) return "Invalid JSON: document is empty.";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> validate_json_text(std::string_view text) { return check_json_text(text, nullptr); }

std::optional<std::string> validate_json_text(std::string_view text, std::vector<JsonKeyToken>& keys) {
  return check_json_text(text, &keys);
}

// On error `strict` is left as it was, since it is assigned only after the whole text has passed.
std::optional<std::string> validate_json_text(std::string_view text, std::string& strict) {
  std::vector<Extra> extras;
  if (auto error = check_json_text(text, nullptr, &extras)) return error;
  strict.assign(text);
  for (const Extra& e : extras) {
    for (std::size_t i = e.start; i < e.end; ++i) {
      if (strict[i] != '\n' && strict[i] != '\r') strict[i] = ' ';
    }
  }
  return std::nullopt;
}

}  // namespace tw::transform
