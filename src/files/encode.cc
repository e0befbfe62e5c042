/*
 * Turns UTF-8 text into a document's bytes, line breaks first and encoding second. UTF-16 and
 * Windows-1252 share one walk over the text, which hands ASCII runs and decoded code points to a
 * sink. UTF-16 walks twice, once to measure and once to write into a buffer of exactly that size;
 * Windows-1252 walks once into a buffer that cannot be too small and trims it afterwards. The
 * UTF-8 forms are plain copies, with or without a mark.
 */
#include "files/encode.h"

#include <cstdio>
#include <cstring>

#include <unicode/uchar.h>

#include "files/large_buffer.h"
#include "files/windows1252.h"
#include "text/byte_scan.h"
#include "text/utf8.h"

namespace tw::files {

namespace {

// Hands `sink` runs of ASCII bytes and single code points; the sink answers false to stop.
template <class Sink>
void walk_utf8(std::string_view text, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = text::ascii_prefix_length(p + i, text.size() - i);
    if (run > 0) {
      sink.ascii(p + i, run);
      i += run;
      continue;
    }
    // Moves i past the character it decodes; a sink that answers false ends the walk there.
    if (!sink.code_point(text::next_code_point(text, i))) return;
  }
}

// Must count exactly what Utf16Writer writes, because the writer checks no bounds; the byte-order
// mark is not included.
struct Utf16Length {
  std::size_t total = 0;
  void ascii(const unsigned char*, std::size_t n) { total += 2 * n; }
  bool code_point(char32_t cp) {
    total += cp >= 0x10000 ? 4 : 2;
    return true;
  }
};

struct Utf16Writer {
  unsigned char* out;
  bool little_endian;
  void unit(std::uint32_t u) {
    // U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian.
    out[little_endian ? 0 : 1] = static_cast<unsigned char>(u & 0xFF);
    out[little_endian ? 1 : 0] = static_cast<unsigned char>(u >> 8);
    out += 2;
  }
  void ascii(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) unit(p[i]);
  }
  bool code_point(char32_t cp) {
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
    return true;
  }
};

std::string encode_utf16(std::string_view text, bool little_endian) {
  Utf16Length length;
  walk_utf8(text, length);
  std::string bytes = make_large_buffer(2 + length.total);
  Utf16Writer writer{reinterpret_cast<unsigned char*>(bytes.data()), little_endian};
  // Written through unit() like any other, so the mark comes out as FF FE or FE FF to match the
  // byte order.
  writer.unit(0xFEFF);
  walk_utf8(text, writer);
  return bytes;
}

bool is_printable(char32_t cp) {
  auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return cp == ' ';
    default:
      return !u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
  }
}

// The character between single quotes, escaped the way the message has always shown it.
std::string character_literal(char32_t cp) {
  std::string body;
  switch (cp) {
    case '\t': body = "\\t"; break;
    case '\r': body = "\\r"; break;
    case '\n': body = "\\n"; break;
    case '\0': body = "\\0"; break;
    case '\'': body = "\\'"; break;
    case '\\': body = "\\\\"; break;
    default:
      if (is_printable(cp)) {
        char utf8[4];
        body.assign(utf8, text::put_utf8(utf8, cp));
      } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
        body = hex;
      }
  }
  return "'" + body + "'";
}

struct Windows1252Writer {
  char* out;
  char32_t unmappable = 0;
  bool failed = false;
  void ascii(const unsigned char* p, std::size_t n) {
    std::memcpy(out, p, n);
    out += n;
  }
  bool code_point(char32_t cp) {
    int byte = windows1252_byte(cp);
    if (byte < 0) {
      // Kept for the error message; answering false stops the walk at the first such character.
      unmappable = cp;
      failed = true;
      return false;
    }
    *out++ = static_cast<char>(byte);
    return true;
  }
};

Result<std::string> encode_windows1252(std::string_view text) {
  std::string bytes = make_large_buffer(text.size());  // never more than one byte per UTF-8 byte
  Windows1252Writer writer{bytes.data()};
  walk_utf8(text, writer);
  if (writer.failed) {
    return fail("Character " + character_literal(writer.unmappable) +
                " cannot be represented in Windows-1252. Nothing was saved.");
  }
  // Multi-byte characters shrink to one byte: "aé" is three bytes in UTF-8 and two here.
  bytes.resize(static_cast<std::size_t>(writer.out - bytes.data()));
  return bytes;
}

}  // namespace

std::string apply_line_ending(std::string_view text, LineEnding line_ending) {
  // Zero for LF as well, so text that needs no change takes the plain copy below.
  std::size_t breaks = line_ending == LineEnding::kCrlf ? text::count_byte(text, '\n') : 0;
  if (breaks == 0) return std::string(text);
  // Exact size, one extra byte per break: "a\nb\n" grows from 4 bytes to 6.
  std::string out = make_large_buffer(text.size() + breaks);
  char* o = out.data();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf != nullptr ? lf : end;
    std::memcpy(o, p, static_cast<std::size_t>(stop - p));
    o += stop - p;
    if (lf == nullptr) break;
    *o++ = '\r';
    *o++ = '\n';
    p = lf + 1;
  }
  return out;
}

Result<std::string> encode_text_as(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return std::string(text);
    case TextEncoding::kUtf8Bom: {
      std::string bytes;
      bytes.reserve(3 + text.size());
      bytes.append("\xEF\xBB\xBF").append(text);
      return bytes;
    }
    case TextEncoding::kUtf16Le:
      return encode_utf16(text, true);
    case TextEncoding::kUtf16Be:
      return encode_utf16(text, false);
    case TextEncoding::kWindows1252:
      return encode_windows1252(text);
  }
  return fail("Unsupported character encoding");
}

Result<std::string> encode_document_text(std::string_view text, LineEnding line_ending, TextEncoding encoding) {
  if (line_ending == LineEnding::kLf) return encode_text_as(text, encoding);
  std::string converted = apply_line_ending(text, line_ending);
  // The converted text is already the result; encode_text_as would copy it once more.
  if (encoding == TextEncoding::kUtf8) return converted;
  return encode_text_as(converted, encoding);
}

}  // namespace tw::files
