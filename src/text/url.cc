/*
 * Turns the text of an absolute URL into separate parts, joins such parts back into text and
 * appends path segments. The scheme and the characters after it decide how parse_url goes on: a
 * host is cut out and read as IPv6, IPv4 or a domain name, then the path is split into segments,
 * then query and fragment take what is left, each step starting where the one before stopped. The
 * parts are stored in their output form, already percent-encoded, so serialize only adds
 * delimiters and must not encode again. A failed step ends the parse with an error and no partial
 * Url. The IDNA instance is made on first need and shared by later calls.
 */
#include "text/url.h"

#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <algorithm>
#include <array>
#include <memory>

#include "text/utf8.h"

namespace tw::text {
namespace {

using UrlResult = Result<Url, UrlError>;
constexpr Err<UrlError> kInvalid{UrlError::kInvalid};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII only: bytes from 0x80 up pass unchanged, so lowering UTF-8 text byte by byte cannot damage
// a multi-byte character.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// REQUIRES: is_hex(c); another character would give a meaningless number, not an error.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

enum class EncodeSet { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// The sets are told apart by early returns, so the order of the tests matters: kFragment returns
// before "#" is tested and leaves it alone, while kQuery and the later sets encode it. "%" is in
// no set, so escapes already in the input stay as they are and are not encoded twice.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::kC0) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  if (set == EncodeSet::kFragment) return c == '`';
  if (c == '#') return true;
  if (set == EncodeSet::kQuery) return false;
  if (set == EncodeSet::kSpecialQuery) return c == '\'';
  if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::kPath) return false;
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '|';
}

// Appends to `out` without clearing it. It works on bytes, so a two-byte character gives two
// escapes: C3 A9 becomes "%C3%A9".
void encode_into(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// The -1 for other schemes, "file" among them, can never equal a parsed port, so parse_authority
// keeps an explicit port for them.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_special(std::string_view scheme) { return default_port(scheme) >= 0 || scheme == "file"; }

bool forbidden_host_char(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Applied after percent-decoding, where a "%" still present is refused. Hosts of non-special
// schemes are not decoded, so forbidden_host_char lets "%" through.
bool forbidden_domain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// --- IPv6 ---

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  // Index of the piece that follows "::", or -1 while none has been seen; a second "::" is refused
  // because its length would be ambiguous.
  int compress = -1;
  size_t p = 0;
  if (p < in.size() && in[p] == ':') {
    if (in.size() < 2 || in[1] != ':') return std::nullopt;
    p += 2;
    // The "::" takes one slot itself, since it stands for at least one zero piece. In "::1" the 1
    // is therefore stored at index 1 and moved to index 7 at the end.
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    // The colon that ends a piece is consumed further down, so a colon met here is the second one
    // of a "::".
    if (in[p] == ':') {
      if (compress >= 0) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && p < in.size() && is_hex(in[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (p < in.size() && in[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal were the first decimal number of an embedded IPv4
      // address: step back and read them again.
      p -= length;
      // The IPv4 tail fills two pieces, so the last place it can start is piece 6.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (in[p] == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (p >= in.size() || !is_digit(in[p])) return std::nullopt;
        while (p < in.size() && is_digit(in[p])) {
          const int number = in[p] - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share one 16-bit piece, the first in the high byte: 192 then 168 gives 0xC0
        // * 0x100 + 0xA8 = 0xC0A8. This relies on the array starting as zeros.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      // The IPv4 tail has stored and counted its own pieces, so the store at the end of the loop
      // must be skipped.
      break;
    }
    if (p < in.size() && in[p] == ':') {
      ++p;
      // A single colon at the very end is refused; in "1::" another colon still follows, so that
      // passes.
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress >= 0) {
    // Moves the pieces after "::" to the end, last one first, swapping them with zeros. For "1::2"
    // the pieces are 1, 0, 2 with compress 2, so one swap puts the 2 at index 7.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& a) {
  // Starting at length 1 means a lone zero piece is not shortened, and the strict comparison below
  // keeps the first of two equally long runs.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // After an earlier piece its ":" is already written, so one more completes the "::"; at the
      // start both are needed.
      out += i == 0 ? "::" : ":";
      // Together with the loop's own increment this lands just past the zero run.
      i += best_len - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = a[i]; v; v >>= 4) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece.empty() ? "0" : piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// --- IPv4 ---

std::optional<uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  // The prefix picks the base: "0x10" is 16, "010" is 8 and "10" is 10. A lone "0" is too short
  // for the octal case and stays decimal.
  if (in.size() >= 2 && in[0] == '0' && lower(in[1]) == 'x') {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  // Only a bare "0x" gets here with nothing left, and it counts as zero; text that was empty from
  // the start was refused above.
  if (in.empty()) return 0;
  uint64_t value = 0;
  for (char c : in) {
    int digit = -1;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // already too large; keep it bounded
  }
  return value;
}

// The result has at least one element, even for empty input, so callers may use back() unchecked.
// A final dot gives an empty last part: "a." is "a" and "".
std::vector<std::string_view> split_dots(std::string_view in) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= in.size(); ++i) {
    if (i == in.size() || in[i] == '.') {
      parts.push_back(in.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((ipv4 >> shift) & 0xFF);
  }
  return out;
}

// --- domains ---

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string lowered(domain.size(), '\0');
  std::transform(domain.begin(), domain.end(), lowered.begin(), lower);
  // Labels beginning with "xn--" claim to be encoded Unicode, so even pure ASCII text holding one
  // goes through IDNA to be checked. Other ASCII names need only lower-casing.
  bool punycode_label = lowered.starts_with("xn--") || lowered.find(".xn--") != std::string::npos;
  if (ascii && !punycode_label) return lowered;

  UErrorCode status = U_ZERO_ERROR;
  // Built once, on the first name that needs it, with initialisation that is thread-safe by the
  // language. Should creation fail, the null pointer is kept and each later name that needs IDNA
  // is refused. Nontransitional processing keeps characters such as "ß" instead of mapping them to
  // "ss".
  static const std::unique_ptr<icu::IDNA> idna([] {
    UErrorCode s = U_ZERO_ERROR;
    return icu::IDNA::createUTS46Instance(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, s);
  }());
  if (!idna) return std::nullopt;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  idna->nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())), sink, info, status);
  // The URL standard checks neither hyphens nor DNS lengths.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // ICU reports name errors through `info`, not `status`, so both have to be looked at.
  if (U_FAILURE(status) || (info.getErrors() & ~kIgnored) != 0 || out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // Hosts of non-special schemes are opaque: neither decoded nor lower-cased, and digits with dots
  // are not read as an IPv4 address.
  if (!special) {
    for (char c : input) {
      if (forbidden_host_char(c)) return std::nullopt;
    }
    std::string out;
    encode_into(out, input, EncodeSet::kC0);
    return out;
  }
  // Decoding comes first so that "%C3%A9" reaches IDNA as one character, not as six ASCII ones.
  const std::string decoded = to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return std::nullopt;
  // Checked on the converted name, because decoding and mapping can bring in delimiters: "a%2Fb"
  // has become "a/b" by now and is refused.
  for (char c : *ascii) {
    if (forbidden_domain_char(c)) return std::nullopt;
  }
  // Once the last label looks numeric there is no way back to a domain name: if parse_ipv4 fails,
  // the host fails.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// Path text keeps its escapes, so the encoded spellings of a dot have to be recognised as well.
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  std::string l(s);
  std::transform(l.begin(), l.end(), l.begin(), lower);
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The path state: segments up to the query or fragment. `rest` starts after the authority.
size_t parse_path(Url& url, std::string_view rest) {
  const bool special = is_special(url.scheme);
  size_t p = 0;
  // Skips the one slash that opens the path, since serialize writes a "/" before each segment.
  // Further slashes count and produce empty segments.
  if (special && p < rest.size() && (rest[p] == '/' || rest[p] == '\\')) ++p;
  else if (!special && p < rest.size() && rest[p] == '/') ++p;
  std::string buffer;
  while (true) {
    const bool at_end = p >= rest.size();
    const char c = at_end ? '\0' : rest[p];
    if (at_end || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
      const bool slash = !at_end && (c == '/' || (special && c == '\\'));
      if (is_double_dot(buffer)) {
        // ".." at the root has no effect, and a file URL never climbs above its drive: "/C:/.."
        // keeps the segment "C:".
        if (!url.segments.empty() &&
            !(url.scheme == "file" && url.segments.size() == 1 && is_windows_drive_letter(url.segments[0]))) {
          url.segments.pop_back();
        }
        // A dot segment at the end of the path leaves an empty segment, which keeps the final
        // slash: "/a/b/.." becomes "a" and "", written "/a/".
        if (!slash) url.segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) url.segments.emplace_back();
      } else {
        url.segments.push_back(buffer);
      }
      buffer.clear();
      // The result is the offset of the "?" or "#", or the end of the text; the caller drops that
      // much and goes on with the query.
      if (!slash) return p;
    } else {
      encode_into(buffer, std::string_view(&rest[p], 1), EncodeSet::kPath);
    }
    ++p;
  }
}

void parse_query_and_fragment(Url& url, std::string_view rest) {
  // The query must be taken before the fragment: it ends at the first "#", and a "?" after that
  // belongs to the fragment. A bare "?" sets an empty query, which serialize still writes, unlike
  // a missing one.
  if (!rest.empty() && rest.front() == '?') {
    const size_t hash = rest.find('#');
    std::string query;
    encode_into(query, rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1),
                is_special(url.scheme) ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
    url.query = std::move(query);
    rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
  }
  if (!rest.empty() && rest.front() == '#') {
    std::string fragment;
    encode_into(fragment, rest.substr(1), EncodeSet::kFragment);
    url.fragment = std::move(fragment);
  }
}

// Userinfo, host and port of `authority`; the text between "//" and the path.
bool parse_authority(Url& url, std::string_view authority) {
  const bool special = is_special(url.scheme);
  // The last "@" ends the userinfo, so earlier ones belong to it and are encoded: "a@b@h" gives
  // the username "a%40b" and the host "h". Within it the first ":" starts the password.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    encode_into(url.username, userinfo.substr(0, colon), EncodeSet::kUserinfo);
    if (colon != std::string_view::npos) encode_into(url.password, userinfo.substr(colon + 1), EncodeSet::kUserinfo);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
  }
  // Colons inside brackets belong to an IPv6 address; only one outside them starts the port.
  bool in_brackets = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) {
    // An empty host is accepted only for a non-special scheme, and then only without port or
    // credentials.
    if (special || colon != std::string_view::npos || !url.username.empty() || !url.password.empty()) return false;
    url.host = "";
    return true;
  }
  auto host = parse_host(host_text, special);
  if (!host) return false;
  url.host = std::move(*host);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // "h:" with nothing after the colon is accepted and means no explicit port.
    if (!port.empty()) {
      uint32_t value = 0;
      for (char c : port) {
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit also keeps `value` from overflowing, however long the digit
        // string is.
        if (value > 65535) return false;
      }
      if (static_cast<int>(value) != default_port(url.scheme)) url.port = static_cast<uint16_t>(value);
    }
  }
  return true;
}

// Length of the authority at the start of `rest`.
size_t authority_length(std::string_view rest, bool special) {
  size_t i = 0;
  while (i < rest.size() && rest[i] != '/' && rest[i] != '?' && rest[i] != '#' && !(special && rest[i] == '\\')) ++i;
  return i;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Decoding is a single pass and its output is not read again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<Url, UrlError> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go, and so does every tab and line break inside.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  input.reserve(raw.size());
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  Url url;
  if (input.empty() || !is_alpha(input[0])) return Err<UrlError>{UrlError::kMissingScheme};
  size_t p = 0;
  while (p < input.size() && (is_alpha(input[p]) || is_digit(input[p]) || input[p] == '+' || input[p] == '-' ||
                              input[p] == '.')) {
    url.scheme += lower(input[p]);
    ++p;
  }
  if (p >= input.size() || input[p] != ':') return Err<UrlError>{UrlError::kMissingScheme};
  // This view and those cut from it point into the local `input`, which must stay unchanged until
  // the return; the Url holds its own strings.
  std::string_view rest = std::string_view(input).substr(p + 1);
  const bool special = is_special(url.scheme);

  if (url.scheme == "file") {
    if (rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') && (rest[1] == '/' || rest[1] == '\\')) {
      rest.remove_prefix(2);
      const size_t length = authority_length(rest, true);
      const std::string_view host_text = rest.substr(0, length);
      if (is_windows_drive_letter(host_text)) {
        url.host = "";
      } else {
        // File URLs bypass parse_authority, so they have no userinfo or port: an "@" or ":" in
        // such a host makes parse_host refuse it.
        auto host = host_text.empty() ? std::optional<std::string>("") : parse_host(host_text, true);
        if (!host) return kInvalid;
        url.host = *host == "localhost" ? "" : std::move(*host);
        rest.remove_prefix(length);
      }
    } else {
      url.host = "";
    }
  } else if (special) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const size_t length = authority_length(rest, true);
    if (!parse_authority(url, rest.substr(0, length))) return kInvalid;
    rest.remove_prefix(length);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t length = authority_length(rest, false);
    if (!parse_authority(url, rest.substr(0, length))) return kInvalid;
    rest.remove_prefix(length);
  } else if (!rest.starts_with("/")) {
    url.opaque_path = true;
    // npos is the largest size_t, so the minimum is the first delimiter present, or npos when
    // there is none.
    const size_t end = std::min(rest.find('?'), rest.find('#'));
    encode_into(url.opaque, rest.substr(0, end), EncodeSet::kC0);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    parse_query_and_fragment(url, rest);
    return url;
  }

  if (special || !rest.empty()) {
    if (!special && (rest.empty() || rest.front() == '?' || rest.front() == '#')) {
      // A non-special URL with an authority and no path keeps an empty path.
    } else {
      rest.remove_prefix(parse_path(url, rest));
    }
  }
  parse_query_and_fragment(url, rest);
  return url;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (opaque_path) {
    out += opaque;
  } else {
    // Without a host, a path that begins with an empty segment would start with "//" and be read
    // back as an authority. The "/." in front prevents that, and parse_path drops it again:
    // "foo:/.//x" keeps the segments "" and "x".
    if (!host && segments.size() > 1 && segments[0].empty()) out += "/.";
    for (const auto& segment : segments) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

void Url::append_segment(std::string_view segment) {
  if (segment == "." || segment == "..") return;
  // A path that ends in "/" ends in an empty segment, which the new one takes the place of.
  if (!segments.empty() && segments.back().empty()) segments.pop_back();
  // "/" and a backslash would split it and "%" would make "%2e%2e" a ".." when the URL is read again.
  std::string encoded;
  for (char c : segment) {
    if (c == '/' || c == '\\' || c == '%') {
      encoded += c == '/' ? "%2F" : c == '%' ? "%25" : "%5C";
    } else {
      // The path set also covers "?" and "#", which would otherwise end the path early.
      encode_into(encoded, std::string_view(&c, 1), EncodeSet::kPath);
    }
  }
  // An empty `segment` is stored too, which gives the path a final "/".
  segments.push_back(std::move(encoded));
}

}  // namespace tw::text
