/*
 * Counts the characters, lines or words of a text, and drops repeated lines. The three counters
 * scan the bytes once and hand a phrase such as "1 word" or "3 words" to the shared output helper,
 * while the line remover returns its text together with the number of lines it dropped. Nothing is
 * kept between calls. A cancelled context ends each body before it scans.
 */
#include <string_view>
#include <unordered_set>

#include "transform/bodies.h"
#include "transform/white_space.h"

namespace tw::transform {
namespace {

// Lines handled between two looks at the cancel flag in the duplicate remover.
constexpr std::size_t kLineStride = 512;

std::string counted(std::size_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// A stray continuation byte or an invalid lead byte counts as length 1, so the word scan moves
// forward on malformed input too.
std::size_t utf8_sequence_length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

TransformationOutcome transform_stats_count_characters(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::size_t n = 0;
  // Continuation bytes (10xxxxxx) are left out, so "é", stored as C3 A9, adds one.
  for (char c : ctx.text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return transformation_output_unless_cancelled(ctx, counted(n, "character"), TransformationLevel::Info);
}

TransformationOutcome transform_stats_count_lines(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  std::size_t n = 0;
  if (!text.empty()) {
    for (char c : text) n += c == '\n';
    if (text.back() != '\n') ++n;  // a last line without its line feed
  }
  return transformation_output_unless_cancelled(ctx, counted(n, "line"), TransformationLevel::Info);
}

TransformationOutcome transform_stats_count_words(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  std::size_t n = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t ws = white_space_length(text.substr(i))) {
      in_word = false;
      i += ws;
      continue;
    }
    // Only the step from white space into a word counts: "ab  c" gives 2.
    if (!in_word) ++n;
    in_word = true;
    i += utf8_sequence_length(static_cast<unsigned char>(text[i]));
  }
  return transformation_output_unless_cancelled(ctx, counted(n, "word"), TransformationLevel::Info);
}

std::variant<DuplicateRemoval, Failure> remove_duplicate_lines(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view text = ctx.text;
  const bool final_line_feed = !text.empty() && text.back() == '\n';
  DuplicateRemoval result;
  result.output.reserve(text.size());
  // The views point into the context's text, not into the output, which may be reallocated.
  std::unordered_set<std::string_view> seen;
  bool first_written = true;
  std::size_t index = 0;
  for (std::size_t start = 0; start < text.size(); ++index) {
    if (index % kLineStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without its CR, "a\r\n" equals a later "a\n"; kept lines are joined with a bare LF.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;
    if (!seen.insert(line).second) {
      ++result.removed;
      continue;
    }
    // A flag is needed because the first kept line may be empty: "\na" must keep its leading line
    // feed although the output is still empty.
    if (!first_written) result.output += '\n';
    first_written = false;
    result.output += line;
  }
  if (final_line_feed && !result.output.empty()) result.output += '\n';
  return result;
}

}  // namespace tw::transform
