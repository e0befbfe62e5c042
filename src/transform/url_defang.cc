/*
 * Rewrites URL text so that it no longer works as a link, and turns such text back. Both
 * directions make one left-to-right pass: at each position they try the scheme, then the
 * separator, then the dot, and otherwise copy one whole character. They share the case-blind
 * prefix match and the cancel check, and hand the finished string to transformation_outcome
 * together with two messages.
 */
#include <string_view>

#include "transform/bodies.h"

namespace tw::transform {
namespace {

constexpr std::size_t kCancelStride = 4096;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `at` must not exceed text.size(), or the unsigned subtraction wraps; `pattern` must be lower
// case, since only the text's side is folded.
bool matches_ignoring_case(std::string_view text, std::size_t at, std::string_view pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (lower(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

// Counts the byte at `at` and the continuation bytes (10xxxxxx) after it, so a multi-byte
// character is copied in one piece: E2 82 AC gives 3.
std::size_t character_length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

}  // namespace

TransformationOutcome transform_security_url_defang(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size() + text.size() / 5);
  for (std::size_t i = 0; i < text.size();) {
    if (i % kCancelStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    if (matches_ignoring_case(text, i, "http")) {
      out += "hXXp";
      i += 4;
    } else if (text.substr(i, 3) == "://") {
      out += "[://]";
      i += 3;
    } else if (text[i] == '.') {
      out += "[.]";
      i += 1;
    } else {
      const std::size_t len = character_length(text, i);
      out += text.substr(i, len);
      i += len;
    }
  }
  return transformation_outcome(ctx, std::move(out), "Defanged URLs.", "No URLs to defang.");
}

TransformationOutcome transform_security_url_refang(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (i % kCancelStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    if (matches_ignoring_case(text, i, "hxxp")) {
      // The whole scheme comes back in lower case: the "s" of "HXXPS[://]" too, but not a word's "S".
      const bool secure = matches_ignoring_case(text, i + 4, "s") && text.size() > i + 5 &&
                          (text[i + 5] == ':' || text[i + 5] == '[');
      out += secure ? "https" : "http";
      i += secure ? 5 : 4;
    } else if (text.substr(i, 5) == "[://]") {
      out += "://";
      i += 5;
    } else if (text.substr(i, 3) == "[.]") {
      out += ".";
      i += 3;
    } else {
      const std::size_t len = character_length(text, i);
      out += text.substr(i, len);
      i += len;
    }
  }
  return transformation_outcome(ctx, std::move(out), "Refanged URLs.", "No defanged URLs found.");
}

}  // namespace tw::transform
