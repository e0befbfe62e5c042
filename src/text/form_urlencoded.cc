/*
 * Converts between form-encoded text and name/value pairs. Parsing cuts at the separators first
 * and decodes each part afterwards, so an encoded "%26" or "%3D" ends up as data and never splits
 * a pair. Serializing runs the same steps backwards, appending every part to one output string.
 */
#include "text/form_urlencoded.h"

#include "text/utf8.h"

namespace tw::text {
namespace {

// Returns -1 for a non-digit, which the decoder tests before it does any arithmetic.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
         b == '.' || b == '_';
}

}  // namespace

std::string form_urldecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Output is never rescanned, so "%2B" gives a literal plus, not a space. An escape cut short by
  // the end, such as "%4", fails the length test and is copied byte by byte.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Checked only after the whole text is decoded, since one character may span several escapes:
  // "%C3%A9" is a single é.
  if (is_valid_utf8(bytes)) return bytes;
  return to_valid_utf8(bytes);
}

void append_form_urlencoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15 below; é is written as
    // "%C3%A9".
    const auto b = static_cast<unsigned char>(c);
    if (is_unreserved(b)) {
      out.push_back(c);
    } else if (b == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty input makes one pass with an
  // empty piece and yields no pairs.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      // Without "=" the whole piece is the name and the value is empty. "a=b=c" gives the name a
      // and the value b=c.
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs.emplace_back(form_urldecode(name), form_urldecode(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Testing out is enough to find the first pair: even a pair with empty name and value has
    // written its "=".
    if (!out.empty()) out.push_back('&');
    append_form_urlencoded(out, name);
    out.push_back('=');
    append_form_urlencoded(out, value);
  }
  return out;
}

}  // namespace tw::text
