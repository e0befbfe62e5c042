// The strict JSON value of the JSON conversions, its reader and its two writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tw::transform {

class JsonValue;
struct JsonMember;

// Members in the order the text first wrote their keys; a key written again keeps its first position
// and takes the later value.
class JsonObject {
 public:
  using Member = JsonMember;

  std::size_t size() const;
  bool empty() const;
  void reserve(std::size_t n);
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Null when the object has no member of that key (exact byte equality).
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  // Adds the member, or replaces the value of the member with that key in its place.
  void insert(std::string key, JsonValue value);

 private:
  std::vector<Member> members_;
};

// An integer literal kept as written because no 64-bit type holds it (only the JSON-with-comments
// reading for YAML asks for it).
struct JsonBigInteger {
  std::string digits;
  bool operator==(const JsonBigInteger&) const = default;
};

// Holds an object behind a pointer, so that JsonValue can hold one before its members' type is complete.
class JsonObjectBox {
 public:
  explicit JsonObjectBox(JsonObject object);
  JsonObjectBox(const JsonObjectBox& other);
  JsonObjectBox(JsonObjectBox&&) noexcept = default;
  JsonObjectBox& operator=(const JsonObjectBox& other);
  JsonObjectBox& operator=(JsonObjectBox&&) noexcept = default;
  ~JsonObjectBox();
  const JsonObject& get() const { return *object_; }
  JsonObject& get() { return *object_; }

 private:
  std::unique_ptr<JsonObject> object_;
};

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  enum class Kind { Null, Boolean, Unsigned, Signed, Double, BigInteger, String, Array, Object };

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : v_(b) {}
  JsonValue(uint64_t u) : v_(u) {}
  JsonValue(int64_t i) : v_(i) {}
  JsonValue(double d) : v_(d) {}
  JsonValue(JsonBigInteger b) : v_(std::move(b)) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(Array a) : v_(std::move(a)) {}
  JsonValue(JsonObject o);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }
  bool is_number() const {
    const Kind k = kind();
    return k == Kind::Unsigned || k == Kind::Signed || k == Kind::Double || k == Kind::BigInteger;
  }

  bool as_bool() const { return std::get<bool>(v_); }
  uint64_t as_unsigned() const { return std::get<uint64_t>(v_); }
  int64_t as_signed() const { return std::get<int64_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  const std::string& big_integer_digits() const { return std::get<JsonBigInteger>(v_).digits; }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const JsonObject& as_object() const { return std::get<JsonObjectBox>(v_).get(); }
  JsonObject& as_object() { return std::get<JsonObjectBox>(v_).get(); }

 private:
  std::variant<std::monostate, bool, uint64_t, int64_t, double, JsonBigInteger, std::string, Array, JsonObjectBox> v_;
};

struct JsonMember {
  JsonMember(std::string key, JsonValue value) : first(std::move(key)), second(std::move(value)) {}
  std::string first;
  JsonValue second;
};

inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline void JsonObject::reserve(std::size_t n) { members_.reserve(n); }
inline JsonObjectBox::JsonObjectBox(JsonObject object) : object_(std::make_unique<JsonObject>(std::move(object))) {}
inline JsonObjectBox::JsonObjectBox(const JsonObjectBox& other) : object_(std::make_unique<JsonObject>(*other.object_)) {}
inline JsonObjectBox& JsonObjectBox::operator=(const JsonObjectBox& other) {
  if (this != &other) object_ = std::make_unique<JsonObject>(*other.object_);
  return *this;
}
inline JsonObjectBox::~JsonObjectBox() = default;
inline JsonValue::JsonValue(JsonObject o) : v_(JsonObjectBox(std::move(o))) {}

// Builds an object member by member with the rules of JsonObject::insert, finding an earlier key through
// a hash index once the object grows large, so that wide objects read in linear time. take() hands out
// the members at their exact count and leaves the builder empty for the next object.
class JsonObjectBuilder {
 public:
  void insert(std::string key, JsonValue value);
  JsonObject take();

 private:
  std::vector<JsonMember> members_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct JsonReadOptions {
  // Arrays and objects nested deeper than this are an error.
  int max_depth = 127;
  // Lone surrogate escapes read as U+FFFD instead of failing, as JSON with comments reads them.
  bool lone_surrogates_as_replacement = false;
  // Integer literals beyond the 64-bit ranges stay digits instead of becoming doubles; every integer
  // literal beyond the signed range, too.
  bool keep_integer_digits = false;
};

inline constexpr int kStrictJsonMaxDepth = 127;

// Line and column of a byte offset, both from 1; the column counts characters, not bytes.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
TextPosition text_position(std::string_view text, std::size_t offset);

// One JSON value per RFC 8259 with space, TAB, LF and CR around it. On failure the string names the
// problem and ends with " at line L column C" (both from 1; the column counts characters).
std::variant<JsonValue, std::string> read_strict_json(std::string_view text, const JsonReadOptions& options = {});

// The shortest text that reads back to `value`: plain with at least one fraction digit for magnitudes in
// [1e-5, 1e16) and zero, exponent notation otherwise ("1e16", "1e-6", "1.5e100").
void append_json_double(std::string& out, double value);
// A number value as the writers spell it.
void append_json_number(std::string& out, const JsonValue& number);
std::string json_number_text(const JsonValue& number);
// A string in double quotes with the fixed escapes: \" \\ \b \t \n \f \r, \u00XX for the other controls.
void append_json_string(std::string& out, std::string_view text);

void write_json_compact(std::string& out, const JsonValue& value);
std::string write_json_compact(const JsonValue& value);
// Pretty layout: one element or member a line, each level indented by `unit`; "[]" and "{}" when empty;
// no line break after the value. False when an indentation would take `out` past `limit` bytes; `out` is
// then cut short.
bool write_json_pretty(std::string& out, const JsonValue& value, std::string_view unit,
                       std::size_t limit = std::string::npos);
std::string write_json_pretty(const JsonValue& value, std::string_view unit);

}  // namespace tw::transform
