/*
 * Rewrites each line that holds one integer in the source base as the same integer in the target
 * base. The entry points give convert_lines() a reader and an output base; it splits the text,
 * trims each line, calls the reader and writes the result. A reader answers with nothing for text
 * it cannot take, and such a line is copied unchanged instead of failing the run.
 */
#include <optional>
#include <string_view>

#include "transform/bodies.h"
#include "transform/white_space.h"

namespace tw::transform {
namespace {

// `__extension__` keeps GCC and Clang from warning about a type outside ISO C++ in pedantic
// builds.
__extension__ using u128 = unsigned __int128;

constexpr std::size_t kLineStride = 512;
constexpr u128 kSignedMax = (static_cast<u128>(1) << 127) - 1;

// Sign and magnitude are kept apart, so the type can hold both -2^127 and an unsigned value up to
// 2^128 - 1.
struct Number {
  bool negative = false;
  u128 magnitude = 0;
};

// Also -1 for a digit that exists but is too large for the base, such as 2 in binary or A in
// decimal.
int digit_value(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// At least one digit of the base and nothing else, within 128 unsigned bits.
std::optional<u128> read_magnitude(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  u128 value = 0;
  const u128 limit = ~static_cast<u128>(0);
  for (char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    // Tests before multiplying, since the product could wrap around unnoticed. With an 8-bit limit
    // of 255 and base 10, a next digit of 5 allows a value up to 25, giving 255, while a next
    // digit of 6 allows only 24, so 256 is refused.
    if (value > (limit - static_cast<u128>(d)) / base) return std::nullopt;
    value = value * base + static_cast<u128>(d);
  }
  return value;
}

std::optional<Number> read_decimal(std::string_view v) {
  Number n;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    n.negative = v.front() == '-';
    v.remove_prefix(1);
  }
  auto magnitude = read_magnitude(v, 10);
  // Decimal input keeps to the signed 128-bit range, whose negative side reaches one further,
  // hence the extra 1.
  if (!magnitude || *magnitude > kSignedMax + (n.negative ? 1 : 0)) return std::nullopt;
  n.magnitude = *magnitude;
  return n;
}

// A "-" is taken first, then an optional "+"; a negative zero stays negative.
std::optional<Number> read_signed_magnitude(std::string_view v, unsigned base) {
  Number n;
  if (!v.empty() && v.front() == '-') {
    n.negative = true;
    v.remove_prefix(1);
  }
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto magnitude = read_magnitude(v, base);
  if (!magnitude) return std::nullopt;
  n.magnitude = *magnitude;
  return n;
}

std::optional<Number> read_binary(std::string_view v) { return read_signed_magnitude(v, 2); }

std::optional<Number> read_hex(std::string_view v) {
  // The prefix is taken off before the sign is looked at, and it is optional, so `1F` and `0x1F`
  // both read as 31.
  if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
  return read_signed_magnitude(v, 16);
}

std::string write_number(const Number& n, unsigned base) {
  // The longest result is 128 binary digits and a minus sign, 129 characters.
  char buffer[130];
  char* end = buffer + sizeof buffer;
  char* p = end;
  u128 m = n.magnitude;
  // Digits come out lowest first, so the buffer is filled from its end. The body runs once even
  // for zero, which gives `0` and not an empty string.
  do {
    *--p = "0123456789ABCDEF"[static_cast<unsigned>(m % base)];
    m /= base;
  } while (m != 0);
  if (n.negative) *--p = '-';
  return std::string(p, end);
}

std::string_view trim_white_space(std::string_view s) {
  while (std::size_t len = white_space_length(s)) s.remove_prefix(len);
  // Trailing white space: find the last position after which only white space follows.
  std::size_t keep = 0;
  // Walks forward because white_space_length() looks at the start of a view. Other characters are
  // stepped over with their UTF-8 continuation bytes, so no test begins inside one. `keep` marks
  // the end of the last such character: for `12 3 ` it is 4, and the inner space stays.
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t len = white_space_length(s.substr(i))) {
      i += len;
    } else {
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      keep = i;
    }
  }
  return s.substr(0, keep);
}

using Reader = std::optional<Number> (*)(std::string_view);

TransformationOutcome convert_lines(TransformationContext& ctx, Reader read, unsigned base, const char* done,
                                    const char* already) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t index = 0;
  for (std::size_t start = 0; start < text.size(); ++index) {
    if (index % kLineStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    const std::size_t lf = text.find('\n', start);
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t content_end = lf == std::string_view::npos ? text.size() : lf;
    // A carriage return belongs to the terminator only right before a line feed. The terminator is
    // copied apart from the content, so files with mixed line endings keep them.
    if (lf != std::string_view::npos && content_end > start && text[content_end - 1] == '\r') --content_end;
    const std::string_view content = text.substr(start, content_end - start);
    const std::string_view terminator = text.substr(content_end, next - content_end);
    start = next;
    const std::string_view value = trim_white_space(content);
    std::optional<Number> number = value.empty() ? std::nullopt : read(value);
    if (number) {
      out += write_number(*number, base);
    } else {
      // Copies the untrimmed content, so a line that is no number keeps its spaces. A converted
      // line loses them: ` 10 ` becomes `1010` in binary.
      out += content;
    }
    out += terminator;
  }
  return transformation_outcome(ctx, std::move(out), done, already);
}

}  // namespace

TransformationOutcome transform_convert_decimal_to_binary(TransformationContext& ctx) {
  return convert_lines(ctx, read_decimal, 2, "Converted decimal to binary.", "Lines are already in binary.");
}
TransformationOutcome transform_convert_binary_to_decimal(TransformationContext& ctx) {
  return convert_lines(ctx, read_binary, 10, "Converted binary to decimal.", "Lines are already decimal.");
}
// Negative numbers keep a minus sign and are not turned into two's complement: -255 becomes `-FF`,
// with no prefix.
TransformationOutcome transform_convert_decimal_to_hex(TransformationContext& ctx) {
  return convert_lines(ctx, read_decimal, 16, "Converted decimal to hex.", "Lines are already hex.");
}
// Accepts magnitudes up to 2^128 - 1, so a large result can lie outside the range that
// read_decimal() takes back.
TransformationOutcome transform_convert_hex_to_decimal(TransformationContext& ctx) {
  return convert_lines(ctx, read_hex, 10, "Converted hex to decimal.", "Lines are already decimal.");
}

}  // namespace tw::transform
