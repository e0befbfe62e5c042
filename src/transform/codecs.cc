/*
 * Turns bytes into Base64 or hexadecimal text and back, and words the first fault in bytes that
 * aren't UTF-8. The Base64 decoder takes complete groups through tables that already hold each
 * symbol's bits in place, then handles the last group symbol by symbol, since padding can stand
 * only there. The tables are built on first use and only read afterwards, so concurrent calls can
 * share them. Both decoders clear the output first and return a description on failure, when the
 * output may still hold the bytes decoded up to that point.
 */
#include "transform/codecs.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace tw::transform {
namespace {

constexpr char kPad = '=';
// Real symbol values run from 0 to 63, so this can't be mistaken for one.
constexpr unsigned char kInvalid = 0xFF;

// A symbol's place in the string is its value. The two alphabets differ only at 62 and 63, and
// UrlSafePadded shares the second with UrlSafe.
const char* alphabet(Base64Variant variant) {
  return variant == Base64Variant::Standard ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                            : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Inverts the alphabet. There is an entry for each byte value, so lookups need no bounds check,
// and '=' stays kInvalid, which makes the fast loop reject padding in any group but the last.
std::array<unsigned char, 256> decode_table(Base64Variant variant) {
  std::array<unsigned char, 256> table;
  table.fill(kInvalid);
  const char* symbols = alphabet(variant);
  for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(symbols[i])] = i;
  return table;
}

// Function-local statics are initialised once even when several threads arrive together; the first
// call builds both tables, whichever variant it asks for.
const std::array<unsigned char, 256>& table_of(Base64Variant variant) {
  static const auto standard = decode_table(Base64Variant::Standard);
  static const auto url_safe = decode_table(Base64Variant::UrlSafe);
  return variant == Base64Variant::Standard ? standard : url_safe;
}

// A symbol's six bits already in their place for each position of a group, so that a group is four
// lookups and three ORs; an invalid symbol sets bit 24 wherever it stands.
using GroupTables = std::array<std::array<uint32_t, 256>, 4>;

GroupTables group_tables(const std::array<unsigned char, 256>& table) {
  GroupTables out;
  for (int c = 0; c < 256; ++c) {
    for (int position = 0; position < 4; ++position) {
      // The shifts are 18, 12, 6 and 0, so 'B' (value 1) in second place becomes 1 << 12 = 4096.
      // Valid bits stay below bit 24, so ORing a group can neither hide the flag nor raise it
      // falsely.
      out[position][c] = table[c] == kInvalid ? 1u << 24 : uint32_t{table[c]} << (18 - 6 * position);
    }
  }
  return out;
}

const GroupTables& group_tables_of(Base64Variant variant) {
  static const auto standard = group_tables(table_of(Base64Variant::Standard));
  static const auto url_safe = group_tables(table_of(Base64Variant::UrlSafe));
  return variant == Base64Variant::Standard ? standard : url_safe;
}

// The symbol is printed as its byte number, which keeps control characters and bytes of longer
// characters readable. Offsets count from 0.
std::string invalid_symbol(std::size_t offset, unsigned char symbol) {
  return "Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string encode_base64(std::string_view bytes, Base64Variant variant) {
  const char* symbols = alphabet(variant);
  const bool pad = variant != Base64Variant::UrlSafe;
  std::string out;
  // Rounds up to whole groups, so 4 bytes reserve 8 characters; unpadded output may use fewer.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  // Written as i + 3 because size() - 3 would wrap round for input shorter than three bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out.push_back(symbols[v >> 18]);
    out.push_back(symbols[(v >> 12) & 63]);
    out.push_back(symbols[(v >> 6) & 63]);
    out.push_back(symbols[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Absent bytes count as zero, which gives the zero spare bits that decode_base64 insists on.
    // "M" (0x4D) becomes "TQ==", or "TQ" for UrlSafe. The second byte is read only when it exists.
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    out.push_back(symbols[v >> 18]);
    out.push_back(symbols[(v >> 12) & 63]);
    if (rest == 2) out.push_back(symbols[(v >> 6) & 63]);
    if (pad) out.append(rest == 2 ? "=" : "==");
  }
  return out;
}

// The checks come in a fixed order, so that each fault gets the same description every time: a
// stray last character, then every complete group but the last, then the last group's symbols,
// its length, its padding and its spare bits.
std::optional<std::string> decode_base64(std::string_view text, Base64Variant variant, std::string& out) {
  const auto& table = table_of(variant);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t length = text.size();
  const std::size_t rem = length % 4;
  out.clear();

  // A stray '=' is let through here; the loop over the last group reports it.
  if (rem == 1 && in[length - 1] != kPad && table[in[length - 1]] == kInvalid) {
    return invalid_symbol(length - 1, in[length - 1]);
  }
  // The last group, even a complete one, may hold padding: it is decoded apart.
  std::size_t body = length - rem;
  // Both 7 and 8 characters give a body of 4, leaving 3 or 4 for the last group; empty input
  // leaves 0.
  if (rem == 0 && body >= 4) body -= 4;
  // One spare byte: every group is written as four bytes, the next group's first overwriting the fourth.
  out.resize(body / 4 * 3 + 1);
  // Taken after the resize, which may move the buffer.
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const auto& [t0, t1, t2, t3] = group_tables_of(variant);
  for (std::size_t i = 0; i < body; i += 4, dst += 3) {
    const uint32_t v = t0[in[i]] | t1[in[i + 1]] | t2[in[i + 2]] | t3[in[i + 3]];
    if (v >> 24) [[unlikely]] {
      // The flag tells that the group holds an invalid symbol, not which one. This walk finds the
      // first and must stop within the four.
      std::size_t k = 0;
      while (table[in[i + k]] != kInvalid) ++k;
      out.clear();
      return invalid_symbol(i + k, in[i + k]);
    }
    static_assert(std::endian::native == std::endian::little, "the group is stored as a little-endian word");
    // The shift puts the first byte on top and the swap puts it first in memory: "TWFu" gives
    // 0x4D616E, then 0x4D616E00, and is stored as 4D 61 6E 00.
    const uint32_t bytes = __builtin_bswap32(v << 8);
    std::memcpy(dst, &bytes, 4);
  }
  // Drops the spare byte, leaving exactly three bytes for each group decoded so far.
  out.pop_back();

  std::size_t morsels = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  unsigned char last_symbol = 0;
  uint32_t bits = 0;
  for (std::size_t k = 0; body + k < length; ++k) {
    const unsigned char b = in[body + k];
    if (b == kPad) {
      // Even a single byte needs two symbols, so '=' can't stand in the first two places.
      if (k < 2) return invalid_symbol(body + k, b);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    // A symbol after padding is blamed on the first '=': "TQ=A" reports symbol 61 at offset 2.
    if (padding > 0) return invalid_symbol(body + first_padding, kPad);
    last_symbol = b;
    const unsigned char m = table[b];
    if (m == kInvalid) return invalid_symbol(body + k, b);
    // Symbols fill the word from the top, at shifts 26, 20, 14 and 8, so whole bytes can be read
    // off from bit 31 down.
    bits |= uint32_t{m} << (26 - 6 * morsels);
    ++morsels;
  }
  // One symbol carries six bits, too few for a byte: "TWFuT" is reported with length 5.
  if (length > 0 && morsels < 2) return "Invalid input length: " + std::to_string(body + morsels);
  if (variant == Base64Variant::UrlSafe ? padding > 0 : (padding + morsels) % 4 != 0) return "Invalid padding";
  // Two, three or four symbols give one, two or three bytes.
  const std::size_t bytes = morsels * 6 / 8;
  // Masks the bits below the last whole byte. In "TR==" the R is 17, whose low four bits are 0001,
  // so it is refused; "TQ==" is the one accepted spelling of that byte.
  const uint32_t spare = bytes == 0 ? ~uint32_t{0} : ~uint32_t{0} >> (bytes * 8);
  if ((bits & spare) != 0) {
    return "Invalid last symbol " + std::to_string(last_symbol) + ", offset " + std::to_string(body + morsels - 1) + ".";
  }
  for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<char>((bits >> (24 - 8 * k)) & 0xFF));
  return std::nullopt;
}

std::optional<std::string> utf8_error(std::string_view bytes) {
  // The shared validator is the fast one; this walk only names the fault.
  if (text::is_valid_utf8(bytes)) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto invalid = [](std::size_t length, std::size_t at) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(at);
  };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t trail = 0;
    // These bounds apply to the second byte only. The narrower ones below shut out overlong forms
    // (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      trail = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      trail = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      trail = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      // A continuation byte with no lead, or a byte that can't start a sequence: C0, C1 and F5 to
      // FF.
      return invalid(1, i);
    }
    for (std::size_t k = 1; k <= trail; ++k) {
      // Reached only while the bytes so far are good, so E2 82 at the end is incomplete, whereas
      // E2 28 is invalid.
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const unsigned char t = p[i + k];
      const bool ok = k == 1 ? (t >= low && t <= high) : (t >= 0x80 && t <= 0xBF);
      // k is the number of bytes accepted before the bad one: E2 82 41 reports a sequence of 2
      // bytes.
      if (!ok) return invalid(k, i);
    }
    i += trail + 1;
  }
  return std::nullopt;
}

// Adds to what `out` already holds. Bytes go through unsigned char so that values from 0x80 up
// don't become negative indexes.
void append_hex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
}

std::optional<std::string> decode_hex(std::string_view text, std::string& out, const std::function<bool()>& cancelled) {
  out.clear();
  out.reserve(text.size() / 2);
  // The first digit of a pair while it waits for its second, or -1. White space leaves it alone,
  // so "4 1" still decodes to 0x41.
  int high = -1;
  for (std::size_t i = 0; i < text.size();) {
    // Asked at offset 0 and then every 4096 characters. A cancel also returns nothing, with the
    // output only partly filled, so the caller has to consult its cancel flag before using the
    // bytes.
    if (i % 4096 == 0 && cancelled && cancelled()) return std::nullopt;
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      ++i;
      continue;
    }
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) {
      // The whole character, also when it takes several bytes.
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      return "Invalid hex character: '" + std::string(text.substr(i, end - i)) + "'";
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
    ++i;
  }
  if (high >= 0) return "Hex string has an odd number of nibbles.";
  return std::nullopt;
}

}  // namespace tw::transform
