// Encoders and decoders over the exact UTF-8 bytes of the text.
#include <algorithm>
#include <charconv>

#include "text/unicode.h"
#include "text/utf8.h"
#include "transform/codecs.h"
#include "transform/encoder_bodies.h"
#include "transform/html_entities.h"

namespace tw::transform {
namespace {

// Code points between cancel checks in the HTML encoder, and bytes per piece in the hex encoder.
constexpr std::size_t kByteStride = 4096;

Failure cancelled() { return Failure{kCancelledMessage}; }

// Gives -1 for anything else, so callers test for a value of at least 0 before using it.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only ASCII passes; each byte of a longer UTF-8 sequence is escaped on its own.
bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The decoded bytes as the output, or the failure naming the decoder.
TransformationOutcome utf8_outcome(TransformationContext& ctx, std::string bytes, const char* prefix, const char* done,
                                   const char* already) {
  // Decoders can produce arbitrary bytes, while the output has to be text, so the whole result is
  // checked before it is handed on.
  if (auto error = utf8_error(bytes)) return Failure{prefix + *error};
  return transformation_outcome(ctx, std::move(bytes), done, already);
}

// Takes the part after "#": "65" and "x41" both give "A". Empty digits, trailing characters,
// surrogates and values above 0x10FFFF give nothing, and the caller then leaves the reference as
// it was.
std::optional<char32_t> numeric_reference(std::string_view digits) {
  unsigned base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // from_chars does not accept a plus sign, so one is dropped here; a second one makes the parse
  // fail.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, static_cast<int>(base));
  // The error code catches values beyond 32 bits, and the end pointer catches leftovers as in
  // "65a".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Binary search, so the table has to stay sorted by name in byte order. Names match exactly, case
// included.
std::optional<std::string_view> named_reference(std::string_view name) {
  const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
  const HtmlEntity* found =
      std::lower_bound(kHtmlEntities, end, name, [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
  // lower_bound stops at the first name not less than the one sought, which may be a different
  // name or the end.
  if (found == end || found->name != name) return std::nullopt;
  return found->text;
}

// Replaces a reference's body (between "&" and ";"); false when it does not qualify.
bool append_reference(std::string& out, std::string_view body) {
  if (!body.empty() && body.front() == '#') {
    auto c = numeric_reference(body.substr(1));
    if (!c) return false;
    text::append_utf8(out, *c);
    return true;
  }
  auto replacement = named_reference(body);
  if (!replacement) return false;
  out.append(*replacement);
  return true;
}

}  // namespace

TransformationOutcome transform_url_encode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  // Text with nothing to escape is returned as it is, and so is empty text.
  if (std::all_of(text.begin(), text.end(), is_unreserved)) {
    return transformation_outcome(ctx, std::string(text), "URL-encoded.", "Text is already URL-encoded.");
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Makes room for the unescaped length only; an escape takes three bytes, so the string may still
  // grow.
  out.reserve(text.size() | 15);
  for (char c : text) {
    if (is_unreserved(c)) {
      out.push_back(c);
      continue;
    }
    // Made unsigned before the shift, since a negative char would give an index outside the
    // digits. "é" (C3 A9) becomes "%C3%A9".
    const auto b = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return transformation_outcome(ctx, std::move(out), "URL-encoded.", "Text is already URL-encoded.");
}

TransformationOutcome transform_url_decode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  // Without a percent sign nothing can change. A "+" is not turned into a space on either path.
  if (text.find('%') == std::string_view::npos) {
    return transformation_outcome(ctx, std::string(text), "URL-decoded.", "Text is already URL-decoded.");
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure both digits exist, so a final "%4" is copied as text. A decoded byte is
    // not read again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      // Skips the two digits; the loop itself steps over the percent sign.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  // Checked only at the end, because one character may be spread over several escapes.
  return utf8_outcome(ctx, std::move(out), "URL decode failed: ", "URL-decoded.", "Text is already URL-decoded.");
}

TransformationOutcome transform_encoding_base64_encode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  return transformation_outcome(ctx, encode_base64(ctx.text, Base64Variant::Standard), "Encoded to Base64.",
                                "Text is already valid Base64.");
}

TransformationOutcome transform_encoding_base64url_encode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  return transformation_outcome(ctx, encode_base64(ctx.text, Base64Variant::UrlSafe), "Encoded to Base64URL.",
                                "Text already matches its Base64URL output.");
}

TransformationOutcome transform_encoding_base64_decode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string bytes;
  // White space around the input, such as a final line feed, is trimmed before decoding.
  if (auto error = decode_base64(text::trim(ctx.text), Base64Variant::Standard, bytes)) {
    return Failure{"Invalid Base64: " + *error};
  }
  return utf8_outcome(ctx, std::move(bytes), "Base64 decoded to non-UTF-8 bytes: ", "Decoded from Base64.",
                      "Text is already decoded.");
}

TransformationOutcome transform_encoding_base64url_decode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view trimmed = text::trim(ctx.text);
  std::string bytes;
  // The first error is dropped on purpose: input that fails both ways is reported with the message
  // of the padded attempt.
  if (decode_base64(trimmed, Base64Variant::UrlSafe, bytes)) {
    if (auto error = decode_base64(trimmed, Base64Variant::UrlSafePadded, bytes)) {
      return Failure{"Invalid Base64URL: " + *error};
    }
  }
  return utf8_outcome(ctx, std::move(bytes), "Base64URL decoded to non-UTF-8 bytes: ", "Decoded from Base64URL.",
                      "Text is already decoded.");
}

TransformationOutcome transform_encoding_html_encode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  const ProgressSteps steps = progress_steps(text.size());
  std::string out;
  out.reserve(text.size());
  std::size_t index = 0;
  // pos counts bytes and index counts code points, so the cancel check keeps its pace whatever the
  // characters' lengths.
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    if (index % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    maybe_report_progress(ctx, steps, static_cast<uint32_t>(pos));
    const std::size_t start = pos;
    text::next_code_point(text, pos);
    // The first byte is enough to choose, since the five escaped characters are ASCII and no
    // longer UTF-8 sequence starts with them.
    switch (text[start]) {
      case '"': out.append("&quot;"); break;
      case '&': out.append("&amp;"); break;
      case '\'': out.append("&#39;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      default: out.append(text.substr(start, pos - start));
    }
  }
  return transformation_outcome(ctx, std::move(out), "Encoded HTML entities.",
                                "No HTML-sensitive characters needed encoding.");
}

// Copies the text in stretches between qualifying references. For "x&lt;y" the ampersand is at 1
// and the semicolon at 4: "x" and "<" are appended, copied becomes 5, and the tail "y" follows
// after the loop.
TransformationOutcome transform_encoding_html_decode(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  std::size_t copied = 0;  // text before this offset is in `out`
  std::size_t search = 0;
  bool replaced = false;
  std::string reference;
  while (true) {
    const std::size_t amp = text.find('&', search);
    if (amp == std::string_view::npos) break;
    const std::size_t stop = text.find_first_of("&;", amp + 1);
    // With neither character left, no later reference can be complete either.
    if (stop == std::string_view::npos) break;
    // A second ampersand before any semicolon makes the first one plain text; the search restarts
    // at the second, so "& &lt;" still decodes its reference.
    if (text[stop] == '&') {
      search = stop;
      continue;
    }
    // Moves on before the reference is tried, so a rejected one is passed over; copied stays
    // behind and its text goes out with the next stretch. Replacements are not scanned again:
    // "&amp;lt;" gives "&lt;".
    search = stop + 1;
    reference.clear();
    if (!append_reference(reference, text.substr(amp + 1, stop - amp - 1))) continue;
    // Reserved at the first replacement, so text without references costs no buffer here.
    if (!replaced) out.reserve(text.size());
    replaced = true;
    out.append(text.substr(copied, amp - copied));
    out.append(reference);
    copied = stop + 1;
  }
  // out is still empty in this case, so the original text is returned.
  if (!replaced) {
    return transformation_outcome(ctx, std::string(text), "Decoded HTML entities.", "No HTML entities were found.");
  }
  out.append(text.substr(copied));
  return transformation_outcome(ctx, std::move(out), "Decoded HTML entities.", "No HTML entities were found.");
}

TransformationOutcome transform_encoding_gzip_to_base64(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const ProgressSteps steps = progress_steps(ctx.text.size());
  // Returning true asks the compressor to stop, which the status check below turns into the
  // cancelled failure.
  GzipResult gz = gzip_compress(ctx.text, [&](std::size_t end) {
    if (ctx.is_cancelled()) return true;
    maybe_report_progress(ctx, steps, static_cast<uint32_t>(end));
    return false;
  });
  if (gz.status == GzipResult::Status::Cancelled) return cancelled();
  if (gz.status == GzipResult::Status::Failed) return Failure{gz.message};
  return transformation_outcome(ctx, encode_base64(gz.bytes, Base64Variant::Standard),
                                "Compressed text to Base64-encoded gzip.", "Text already matches the compressed output.");
}

TransformationOutcome transform_encoding_gzip_from_base64(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string member;
  // Holds the compressed bytes, which are not text and so get no UTF-8 check; only the
  // decompressed result does.
  if (auto error = decode_base64(text::trim(ctx.text), Base64Variant::Standard, member)) {
    return Failure{"Invalid Base64 gzip input: " + *error};
  }
  // Progress is measured in compressed bytes consumed, since the decompressed size is not known in
  // advance.
  const ProgressSteps steps = progress_steps(member.size());
  // The output limit is passed in because a small input can expand to a very large text.
  GzipResult gz = gzip_decompress(
      member, kGzipOutputLimit, [&] { return ctx.is_cancelled(); },
      [&](std::size_t consumed) { maybe_report_progress(ctx, steps, static_cast<uint32_t>(consumed)); });
  if (gz.status == GzipResult::Status::Cancelled) return cancelled();
  if (gz.status == GzipResult::Status::Failed) return Failure{gz.message};
  return utf8_outcome(ctx, std::move(gz.bytes), "Gzip decompressed to non-UTF-8 bytes: ",
                      "Decompressed Base64-encoded gzip text.", "Text is already decompressed.");
}

TransformationOutcome transform_convert_ascii_to_hex(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); i += kByteStride) {
    if (ctx.is_cancelled()) return cancelled();
    // substr shortens the last piece by itself when fewer bytes remain.
    append_hex(out, text.substr(i, kByteStride));
  }
  return transformation_outcome(ctx, std::move(out), "Converted to hex.", "Text is already hex.");
}

TransformationOutcome transform_convert_hex_to_ascii(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string bytes;
  auto error = decode_hex(ctx.text, bytes, [&] { return ctx.is_cancelled(); });
  // Tested before the error, so that a cancelled run is reported as cancelled and not as bad hex,
  // and a partial result is not used.
  if (ctx.is_cancelled()) return cancelled();
  if (error) return Failure{*error};
  return utf8_outcome(ctx, std::move(bytes), "Hex decoded to non-UTF-8 bytes: ", "Decoded hex to text.",
                      "Text is already decoded.");
}

}  // namespace tw::transform
