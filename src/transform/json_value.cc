/*
 * Turns JSON text into JsonValue trees and writes such trees back as compact or indented text.
 * Reading is one recursive descent: a single byte position moves forward through the text, value()
 * picks a handler by the next byte, and arrays and objects call value() again for their contents.
 * The first problem ends the read as a byte offset, which only then is turned into a line and
 * column. Both writers append to a string the caller supplies and share the same spelling of
 * strings and numbers.
 */
#include "transform/json_value.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>

#include "text/utf8.h"

namespace tw::transform {

// Scans in member order, so the cost grows with the object. The pointer refers into the member
// vector and goes stale once an insertion makes that vector reallocate.
const JsonValue* JsonObject::find(std::string_view key) const {
  for (const Member& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

JsonValue* JsonObject::find(std::string_view key) {
  // Dropping const is allowed here because this overload runs only on a non-const object, so the
  // member found is itself modifiable.
  return const_cast<JsonValue*>(static_cast<const JsonObject*>(this)->find(key));
}

void JsonObject::insert(std::string key, JsonValue value) {
  // The lookup comes before the key is moved, since find() views its bytes. Replacing in place
  // leaves the order of the members unchanged.
  if (JsonValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  members_.emplace_back(std::move(key), std::move(value));
}

// Objects with more members than this find an earlier key through a hash index instead of a scan.
constexpr std::size_t kIndexedObjectSize = 16;

TextPosition text_position(std::string_view text, std::size_t offset) {
  TextPosition at;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++at.line;
      // UTF-8 continuation bytes have the form 10xxxxxx. They fail the test in the next branch, so
      // a character counts once, at its first byte.
      at.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

// Small objects are searched directly, which spares them a hash table and a second copy of each
// key. From 16 members on, the index decides whether a key is new.
void JsonObjectBuilder::insert(std::string key, JsonValue value) {
  if (members_.size() < kIndexedObjectSize) {
    for (JsonMember& m : members_) {
      if (m.first == key) {
        m.second = std::move(value);
        return;
      }
    }
    members_.emplace_back(std::move(key), std::move(value));
    return;
  }
  // An empty index means it has not been built for this object yet. The insert that finds 16
  // members enters all of them once; later inserts keep the index in step, one entry per member.
  if (index_.empty()) {
    for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].first, i);
  }
  // The position offered is the one the new member will get if the key is new, so a 17th distinct
  // key is entered as 16 and then appended there. The key is copied here because the member still
  // needs it below.
  auto [it, added] = index_.emplace(key, members_.size());
  if (!added) {
    members_[it->second].second = std::move(value);
    return;
  }
  members_.emplace_back(std::move(key), std::move(value));
}

// The target is reserved at the exact count before the members are moved over, while clearing the
// builder's own vector keeps its capacity for the next object.
JsonObject JsonObjectBuilder::take() {
  JsonObject object;
  object.reserve(members_.size());
  for (JsonMember& m : members_) object.members().push_back(std::move(m));
  members_.clear();
  // Must be emptied together with the members: leftover entries would point at positions of the
  // previous object, and a non-empty index would also prevent a rebuild.
  index_.clear();
  return object;
}

namespace {

// A failure inside the reader: a string literal naming the problem and the byte offset it is
// reported at. An empty optional of this type means success.
struct ReadError {
  const char* problem;
  std::size_t at;
};

// Reads one text once. It holds a view of the text and a reference to the options, so both must
// outlive it. The position is not reset and the gathering lists may stay half filled after an
// error, so each text needs a fresh reader.
class StrictReader {
 public:
  StrictReader(std::string_view text, const JsonReadOptions& options) : s_(text), opt_(options) {}

  std::variant<JsonValue, ReadError> run() {
    JsonValue result;
    skip_space();
    if (at_end()) return ReadError{"EOF while parsing a value", pos_};
    if (auto e = value(result, 0)) return *e;
    skip_space();
    // The value must be the only one in the text: "1 2" stops here with offset 2.
    if (!at_end()) return ReadError{"trailing characters", pos_};
    return result;
  }

 private:
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    // substr() clips at the end of the text, so a cut-off "tru" simply compares unequal. The
    // position moves only on a match, which keeps the error at the first letter of the word.
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects the position on the first byte of a value, with space already skipped. The depth is
  // the number of containers already open around it.
  std::optional<ReadError> value(JsonValue& out, int depth) {
    if (at_end()) return ReadError{"EOF while parsing a value", pos_};
    switch (peek()) {
      case '{':
      case '[':
        // This check also bounds the recursion. With a limit of 127 the outermost container
        // arrives with depth 0 and the 127th with 126; the 128th arrives with 127 and fails. A
        // limit of 0 admits scalars only.
        if (depth >= opt_.max_depth) return ReadError{"recursion limit exceeded", pos_};
        return peek() == '{' ? object(out, depth + 1) : array(out, depth + 1);
      case '"': {
        std::string s;
        if (auto e = string(s)) return e;
        out = JsonValue(std::move(s));
        return std::nullopt;
      }
      case 't':
        if (!literal("true")) return ReadError{"expected value", pos_};
        out = JsonValue(true);
        return std::nullopt;
      case 'f':
        if (!literal("false")) return ReadError{"expected value", pos_};
        out = JsonValue(false);
        return std::nullopt;
      case 'n':
        if (!literal("null")) return ReadError{"expected value", pos_};
        out = JsonValue();
        return std::nullopt;
      default: break;
    }
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
    return ReadError{"expected value", pos_};
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the JSON grammar by hand first, because std::from_chars is more lenient, then converts
  // the literal. Integers try the 64-bit types first; fractions, exponents and integers that fit
  // neither type continue to the double conversion.
  std::optional<ReadError> number(JsonValue& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end() || !is_digit(peek())) return ReadError{"invalid number", pos_};
    const std::size_t int_start = pos_;
    if (peek() == '0') {
      ++pos_;
      // A leading zero must stand alone, so "01" fails at its second digit while "0", "0.5" and
      // "0e1" go on.
      if (!at_end() && is_digit(peek())) return ReadError{"invalid number", pos_};
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    const std::size_t int_end = pos_;
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      if (at_end() || !is_digit(peek())) return ReadError{"invalid number", pos_};
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    // The written exponent, needed only to tell overflow from underflow when the double conversion
    // reports out of range.
    long exponent_hint = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      bool exp_negative = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) exp_negative = s_[pos_++] == '-';
      if (at_end() || !is_digit(peek())) return ReadError{"invalid number", pos_};
      while (!at_end() && is_digit(peek())) {
        // Stops growing once it reaches 100000, so it stays below 1000000 and cannot overflow
        // however many exponent digits follow. The remaining digits are still consumed.
        if (exponent_hint < 100000) exponent_hint = exponent_hint * 10 + (peek() - '0');
        ++pos_;
      }
      if (exp_negative) exponent_hint = -exponent_hint;
    }
    const std::string_view literal_text = s_.substr(start, pos_ - start);
    if (integral) {
      const std::string_view digits = s_.substr(int_start, int_end - int_start);
      uint64_t magnitude = 0;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      const bool fits = ec == std::errc() && p == digits.data() + digits.size();
      if (fits && !negative) {
        // With digits kept, Unsigned holds only values that also fit the signed range:
        // 9223372036854775808 stays text here, but becomes Unsigned without the option.
        if (opt_.keep_integer_digits && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          out = JsonValue(JsonBigInteger{std::string(literal_text)});
        } else {
          out = JsonValue(magnitude);
        }
        return std::nullopt;
      }
      // The magnitude may reach 2^63, one more than the largest positive int64_t, so that the
      // minimum value still fits. "-0" is held back unless digits are kept, since an integer would
      // lose its sign; it becomes the double -0.0 below.
      if (fits && negative && magnitude <= (uint64_t{1} << 63) && (magnitude != 0 || opt_.keep_integer_digits)) {
        // The subtraction wraps in unsigned arithmetic and the cast reads the result as negative:
        // magnitude 5 gives 2^64 - 5, which is -5. Negating after a cast would overflow for 2^63.
        out = JsonValue(static_cast<int64_t>(0 - magnitude));
        return std::nullopt;
      }
      if (opt_.keep_integer_digits) {
        out = JsonValue(JsonBigInteger{std::string(literal_text)});
        return std::nullopt;
      }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(literal_text.data(), literal_text.data() + literal_text.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Too small reads as zero; too large is an error. The integer digits plus the exponent tell which.
      std::size_t significant = int_end - int_start;
      // Leading zeros say nothing about size, so the integer part "0" counts as no digits. "1e400"
      // gives 1 + 400, above zero, and is an error; "1e-400" gives 1 - 400 and reads as zero with
      // its sign kept.
      for (std::size_t i = int_start; i < int_end && s_[i] == '0'; ++i) --significant;
      if (static_cast<long>(significant) + exponent_hint > 0) return ReadError{"number out of range", start};
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || p != literal_text.data() + literal_text.size()) {
      return ReadError{"invalid number", start};
    }
    out = JsonValue(d);
    return std::nullopt;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hexadecimal digits at pos_ (after "\u").
  std::optional<ReadError> hex4(char32_t& out) {
    if (pos_ + 4 > s_.size()) return ReadError{"EOF while parsing a string", s_.size()};
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(s_[pos_ + i]);
      if (h < 0) return ReadError{"invalid escape", pos_ + i};
      out = out * 16 + static_cast<char32_t>(h);
    }
    // Advances only after all four digits are accepted; a bad digit is reported at its own offset.
    pos_ += 4;
    return std::nullopt;
  }

  // Expects the position on the opening quote and leaves it after the closing one. Decoded bytes
  // are appended to the output, alternating between plain ASCII runs and one special byte or
  // sequence at a time.
  std::optional<ReadError> string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      // Copy the plain run in one go.
      const std::size_t run_start = pos_;
      while (!at_end()) {
        const auto b = static_cast<unsigned char>(peek());
        // Stops at whatever needs a decision: the closing quote, an escape, a control character,
        // or a byte outside ASCII that must first pass the UTF-8 check.
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
        ++pos_;
      }
      out.append(s_.data() + run_start, pos_ - run_start);
      if (at_end()) return ReadError{"EOF while parsing a string", pos_};
      const auto b = static_cast<unsigned char>(peek());
      if (b == '"') {
        ++pos_;
        return std::nullopt;
      }
      if (b < 0x20) return ReadError{"control character (\\u0000-\\u001F) found while parsing a string", pos_};
      if (b >= 0x80) {
        const std::size_t n = text::utf8_sequence_length(s_, pos_);
        if (n == 0) return ReadError{"invalid UTF-8 in string", pos_};
        out.append(s_.data() + pos_, n);
        pos_ += n;
        continue;
      }
      // Backslash.
      const std::size_t escape_at = pos_;
      ++pos_;
      if (at_end()) return ReadError{"EOF while parsing a string", pos_};
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t cp = 0;
          if (auto err = hex4(cp)) return err;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            const std::size_t save = pos_;
            if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
              pos_ += 2;
              if (auto err = hex4(low)) return err;
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (opt_.lone_surrogates_as_replacement) {
              pos_ = save;
              cp = text::kReplacementCharacter;
            } else {
              return ReadError{"lone leading surrogate in hex escape", escape_at};
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (!opt_.lone_surrogates_as_replacement) return ReadError{"invalid unicode code point", escape_at};
            cp = text::kReplacementCharacter;
          }
          text::append_utf8(out, cp);
          break;
        }
        default: return ReadError{"invalid escape", escape_at};
      }
    }
  }

  // After an element: true when the container closes; false after a comma with another element to come.
  std::optional<ReadError> after_element(char close, const char* expected, const char* eof, bool& closed) {
    skip_space();
    if (at_end()) return ReadError{eof, pos_};
    if (peek() == close) {
      ++pos_;
      closed = true;
      return std::nullopt;
    }
    if (peek() != ',') return ReadError{expected, pos_};
    // A closing bracket after the comma is not accepted here or by the callers: an array then
    // fails with "expected value" and an object with "key must be a string".
    ++pos_;
    skip_space();
    closed = false;
    return std::nullopt;
  }

  // Expects the position on the opening bracket. The depth already counts this array, so its
  // elements are read with the same number and a nested container gets the next one.
  std::optional<ReadError> array(JsonValue& out, int depth) {
    ++pos_;
    JsonValue::Array& items = scratch(item_scratch_, depth);
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      out = JsonValue(JsonValue::Array());
      return std::nullopt;
    }
    for (;;) {
      skip_space();
      if (at_end()) return ReadError{"EOF while parsing a list", pos_};
      items.emplace_back();
      // The element is filled in place. Nested arrays gather in the list of a deeper level, so
      // this list does not grow meanwhile and the reference to its last element stays valid.
      if (auto e = value(items.back(), depth)) return e;
      bool closed = false;
      if (auto e = after_element(']', "expected `,` or `]`", "EOF while parsing a list", closed)) return e;
      if (closed) break;
    }
    out = JsonValue(JsonValue::Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
    // Drops the moved-from elements but keeps the capacity. The next array at this level relies on
    // finding the list empty.
    items.clear();
    return std::nullopt;
  }

  // Follows the same plan as array(), with a builder per level in place of the list. Each take()
  // leaves that builder empty for the next object at the same depth.
  std::optional<ReadError> object(JsonValue& out, int depth) {
    ++pos_;
    JsonObjectBuilder& object = scratch(object_scratch_, depth);
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      out = JsonValue(object.take());
      return std::nullopt;
    }
    for (;;) {
      skip_space();
      if (at_end()) return ReadError{"EOF while parsing an object", pos_};
      if (peek() != '"') return ReadError{"key must be a string", pos_};
      std::string key;
      if (auto e = string(key)) return e;
      skip_space();
      if (at_end()) return ReadError{"EOF while parsing an object", pos_};
      if (peek() != ':') return ReadError{"expected `:`", pos_};
      ++pos_;
      skip_space();
      JsonValue v;
      if (auto e = value(v, depth)) return e;

      // Inserted only once its value has been read completely. A repeated key replaces the earlier
      // value: {"a":1,"b":2,"a":3} yields a = 3, then b = 2.
      object.insert(std::move(key), std::move(v));

      bool closed = false;
      if (auto e = after_element('}', "expected `,` or `}`", "EOF while parsing an object", closed)) return e;
      if (closed) break;
    }
    out = JsonValue(object.take());
    return std::nullopt;
  }

  // Containers are gathered in a list kept per nesting level and copied out at their exact size, so that a
  // document of many small arrays and objects does not allocate for every growth step. A deque keeps the
  // lists in place while deeper levels are added.
  template <class T>
  static T& scratch(std::deque<T>& lists, int depth) {
    // Lists are added up to the requested level on first use and then stay for the reader's
    // lifetime, so sibling containers share one allocation.
    const auto level = static_cast<std::size_t>(depth);
    while (lists.size() <= level) lists.emplace_back();
    T& list = lists[level];
    return list;
  }

  std::string_view s_;
  const JsonReadOptions& opt_;
  std::size_t pos_ = 0;
  std::deque<JsonValue::Array> item_scratch_;
  std::deque<JsonObjectBuilder> object_scratch_;
};

void append_indent(std::string& out, std::string_view unit, int level) {
  for (int i = 0; i < level; ++i) out.append(unit);
}

// False, with the output cut short, where an indentation would take it past `limit`: with a wide unit a
// small deep document asks for more than the program has.
bool write_pretty(std::string& out, const JsonValue& value, std::string_view unit, int level, std::size_t limit) {
  auto indent = [&](int depth) {
    // Tested before anything is appended, so a refused indentation adds no bytes: with 90 bytes
    // written, a 4-byte unit and depth 3, 102 exceeds a limit of 100. Only indentations are
    // tested; keys, values and punctuation can still carry the output past the limit.
    if (out.size() + unit.size() * static_cast<std::size_t>(depth) > limit) return false;
    append_indent(out, unit, depth);
    return true;
  };
  switch (value.kind()) {
    case JsonValue::Kind::Array: {
      const auto& items = value.as_array();
      if (items.empty()) {
        out.append("[]");
        return true;
      }
      out.push_back('[');
      for (std::size_t i = 0; i < items.size(); ++i) {
        out.append(i == 0 ? "\n" : ",\n");
        if (!indent(level + 1) || !write_pretty(out, items[i], unit, level + 1, limit)) return false;
      }
      out.push_back('\n');
      // The closing bracket lines up with the line that opened the container, one level less than
      // its elements.
      if (!indent(level)) return false;
      out.push_back(']');
      return true;
    }
    case JsonValue::Kind::Object: {
      const auto& members = value.as_object().members();
      if (members.empty()) {
        out.append("{}");
        return true;
      }
      out.push_back('{');
      for (std::size_t i = 0; i < members.size(); ++i) {
        out.append(i == 0 ? "\n" : ",\n");
        if (!indent(level + 1)) return false;
        append_json_string(out, members[i].first);
        out.append(": ");
        if (!write_pretty(out, members[i].second, unit, level + 1, limit)) return false;
      }
      out.push_back('\n');
      if (!indent(level)) return false;
      out.push_back('}');
      return true;
    }
    // Only scalars get here, and they look the same in both layouts.
    default: write_json_compact(out, value);
  }
  return true;
}

}  // namespace

std::variant<JsonValue, std::string> read_strict_json(std::string_view text, const JsonReadOptions& options) {
  StrictReader reader(text, options);
  auto result = reader.run();
  if (auto* error = std::get_if<ReadError>(&result)) {
    const TextPosition at = text_position(text, error->at);
    return std::string(error->problem) + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
  }
  return std::move(std::get<JsonValue>(result));
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");  // no reader gives one; JSON has no spelling for it
    return;
  }
  // The sign is taken from the sign bit and not from a comparison with zero, so negative zero is
  // written as "-0.0". The rest works on the magnitude.
  if (std::signbit(value)) out.push_back('-');
  value = std::fabs(value);
  if (value == 0) {
    out.append("0.0");
    return;
  }
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same double, which
  // fit easily in the buffer. The code below only places the decimal point and never rounds.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  // d[.ddd]e±XX: the shortest digits and the decimal exponent of the first one.
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // std::from_chars accepts a minus sign but not a plus, so "+03" must lose its sign first.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  // 1234.5 arrives as "1.2345e+03": digits "12345", exponent 3, so kk is 4 and the point goes
  // after "1234".
  const int kk = exponent + 1;  // the position of the decimal point after the first kk digits
  if (kk > 0 && kk <= 16) {
    // All digits lie before the point, so zeros fill the gap: 1200 has digits "12" and kk 4,
    // giving "1200.0". The added ".0" lets the text read back as a double and not an integer.
    if (length <= kk) {
      out.append(digits);
      out.append(static_cast<std::size_t>(kk - length), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<std::size_t>(kk));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(kk));
    }
  } else if (kk > -5 && kk <= 0) {
    // Here -kk zeros stand between the point and the first digit: 0.00012 has exponent -4 and kk
    // -3, giving "0.", three zeros and "12".
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  } else {
    // Reached from 1e16 upward (kk 17) and below 1e-5 (1e-6 has kk -5). A single digit gets no
    // point, and the exponent is written without a plus sign or padding.
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
  }
}

// Appends nothing for a value that is not a number. Big integers go out digit for digit as they
// were read.
void append_json_number(std::string& out, const JsonValue& number) {
  switch (number.kind()) {
    case JsonValue::Kind::Unsigned: out.append(std::to_string(number.as_unsigned())); return;
    case JsonValue::Kind::Signed: out.append(std::to_string(number.as_signed())); return;
    case JsonValue::Kind::Double: append_json_double(out, number.as_double()); return;
    case JsonValue::Kind::BigInteger: out.append(number.big_integer_digits()); return;
    default: return;
  }
}

std::string json_number_text(const JsonValue& number) {
  std::string out;
  append_json_number(out, number);
  return out;
}

// Copies stretches of ordinary bytes in one go; run marks the first byte not yet copied. Bytes
// from 0x80 up pass through unchanged, so the output is valid UTF-8 only if the input is.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (b) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// Appends to the output without clearing it and recurses once per nesting level, so the stack used
// grows with the depth of the value.
void write_json_compact(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null: out.append("null"); return;
    case JsonValue::Kind::Boolean: out.append(value.as_bool() ? "true" : "false"); return;
    case JsonValue::Kind::String: append_json_string(out, value.as_string()); return;
    case JsonValue::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_json_compact(out, item);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.as_object().members()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        write_json_compact(out, item);
      }
      out.push_back('}');
      return;
    }
    default: append_json_number(out, value);
  }
}

std::string write_json_compact(const JsonValue& value) {
  std::string out;
  write_json_compact(out, value);
  return out;
}

// The limit is compared with the whole length of the output, including whatever the caller had in
// it before the call.
bool write_json_pretty(std::string& out, const JsonValue& value, std::string_view unit, std::size_t limit) {
  return write_pretty(out, value, unit, 0, limit);
}

std::string write_json_pretty(const JsonValue& value, std::string_view unit) {
  std::string out;
  // No size can exceed npos, so the indentation test never refuses and the result needs no check.
  write_pretty(out, value, unit, 0, std::string::npos);
  return out;
}

}  // namespace tw::transform
