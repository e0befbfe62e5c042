// Line and white-space transformations of plain text.
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"
#include "transform/text_bodies.h"
#include "transform/text_rules.h"

namespace tw::transform {
namespace {

// Loops over lines ask for a cancel once in this many lines, loops over bytes at multiples of
// kByteStride, so that the check costs little per step.
constexpr std::size_t kLineStride = 512;
constexpr std::size_t kByteStride = 4096;

Failure cancelled() { return Failure{kCancelledMessage}; }

// Narrower than is_blank, which takes all Unicode White_Space: a no-break space or a stray CR at a
// line's end is not removed by the trailing trim.
bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Plain lines (cut at LF, a CR before it dropped, no empty line after a final LF), put in a new order
// and joined with LF, with a final LF only when the text ended with one.
template <typename Arrange>
TransformationOutcome rearrange_lines(TransformationContext& ctx, Arrange arrange, const char* done,
                                      const char* already) {
  if (ctx.is_cancelled()) return cancelled();
  // The views point into ctx.text, so that text must stay unchanged until the output has been put
  // together.
  std::vector<std::string_view> lines = text::split_lines(ctx.text);
  // arrange gives false when it was stopped early. The lines may then be in a half-finished order,
  // so they are dropped instead of joined.
  if (ctx.is_cancelled() || !arrange(lines)) return cancelled();
  std::string out;
  out.reserve(ctx.text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % kLineStride == 0 && ctx.is_cancelled()) return cancelled();
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  // The split opens no line after a final LF, so the join alone would lose it. Sorting
  // "b\r\na\r\n" gives "a\nb\n": the CRs went with the split and the last LF comes from here.
  if (!ctx.text.empty() && ctx.text.back() == '\n') out.push_back('\n');
  return transformation_outcome(ctx, std::move(out), done, already);
}

// The map gets the output string and one decoded character, so it may write more bytes than it
// read; next_code_point moves pos on.
template <typename Map>
TransformationOutcome map_characters(TransformationContext& ctx, Map map, const char* done, const char* already) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (pos % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    map(out, text::next_code_point(text, pos));
  }
  return transformation_outcome(ctx, std::move(out), done, already);
}

}  // namespace

// Sorts runs of 32 lines in place, then merges neighbouring runs, doubling the width with each
// pass and writing back and forth between lines and a buffer of the same size. With 100 lines
// there are four runs, the last of 4 lines, and two passes, of widths 32 and 64.
bool sort_lines_unless(std::vector<std::string_view>& lines, const std::function<bool()>& stop) {
  // Bottom-up merges of short sorted runs: unlike one std::stable_sort call, every pass can stop.
  constexpr std::size_t kRun = 32;
  // A multiple of kRun, so the run loop lands on it exactly and asks stop once in 256 runs; the
  // merge loop counts single line moves against the same number.
  constexpr std::size_t kSteps = 8192;
  const std::size_t n = lines.size();
  for (std::size_t lo = 0; lo < n; lo += kRun) {
    if (lo % kSteps == 0 && stop()) return false;
    std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(lo),
                     lines.begin() + static_cast<std::ptrdiff_t>(std::min(lo + kRun, n)));
  }
  // One run is already the whole list, so no buffer is needed.
  if (n <= kRun) return true;
  std::vector<std::string_view> buffer(n);
  std::vector<std::string_view>* from = &lines;
  std::vector<std::string_view>* to = &buffer;
  // Kept across blocks and passes, so that many small merges together still reach the next
  // question to stop.
  std::size_t steps = 0;
  for (std::size_t width = kRun; width < n; width *= 2) {
    const std::string_view* src = from->data();
    std::string_view* dst = to->data();
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Both ends are cut to n. A last block without a right run gets mid == hi, skips the merge
      // loop and is copied over whole; it has to be, since the next pass reads only this pass's
      // target.
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo;
      std::size_t j = mid;
      std::size_t k = lo;
      while (i < mid && j < hi) {
        if (++steps == kSteps) {
          steps = 0;
          if (stop()) {
            if (from != &lines) lines.swap(buffer);  // the pass's source still holds every line
            return false;
          }
        }
        // string_view compares bytes as unsigned char; ties take the left run's line first.
        dst[k++] = src[j] < src[i] ? src[j++] : src[i++];
      }
      // When the merge loop ends, at least one run is used up, so at least one of these copies is
      // empty. The second target skips the mid - i lines that the first copy wrote.
      std::copy(src + i, src + mid, dst + k);
      std::copy(src + j, src + hi, dst + k + (mid - i));
    }
    // From here on, from is the vector with the newest order, and the other one may be
    // overwritten.
    std::swap(from, to);
  }
  // After an odd number of passes the result is in the buffer: 40 lines take one pass and need
  // this swap, 100 lines take two and don't.
  if (from != &lines) lines.swap(buffer);
  return true;
}

// Content and terminator are handled apart, so the blanks before a CR LF go and the CR LF stays:
// "a \t\r\n" becomes "a\r\n".
TransformationOutcome transform_text_trim_trailing_whitespace(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string out;
  out.reserve(ctx.text.size());
  TerminatedLines lines(ctx.text);
  TerminatedLine line;
  for (std::size_t n = 0; lines.next(line); ++n) {
    if (n % kLineStride == 0 && ctx.is_cancelled()) return cancelled();
    std::string_view content = line.content;
    while (!content.empty() && is_blank_char(content.back())) content.remove_suffix(1);
    out.append(content);
    out.append(line.terminator);
  }
  return transformation_outcome(ctx, std::move(out), "Trimmed trailing whitespace.", "No trailing whitespace found.");
}

// Keeps the first line of each blank run, reduced to its terminator, and drops the rest of the
// run: "a\n \n\nb" becomes "a\n\nb". Even a single blank line loses its spaces.
TransformationOutcome transform_text_collapse_blank_lines(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string out;
  out.reserve(ctx.text.size());
  bool previous_blank = false;
  TerminatedLines lines(ctx.text);
  TerminatedLine line;
  for (std::size_t n = 0; lines.next(line); ++n) {
    if (n % kLineStride == 0 && ctx.is_cancelled()) return cancelled();
    if (!is_blank(line.content)) {
      out.append(line.content);
      out.append(line.terminator);
      previous_blank = false;
    } else if (!previous_blank) {
      out.append(line.terminator);
      previous_blank = true;
    }
  }
  // A text of nothing but white space becomes empty if it has no final LF: " \n " has left "\n" in
  // the output, which is cleared here. With a final LF, as in " \n\n", the one kept line break
  // stays.
  const bool ends_with_lf = !ctx.text.empty() && ctx.text.back() == '\n';
  if (!ends_with_lf && is_blank(ctx.text)) out.clear();
  return transformation_outcome(ctx, std::move(out), "Collapsed blank lines.", "No repeated blank lines found.");
}

TransformationOutcome transform_text_trim(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  return transformation_outcome(ctx, std::string(text::trim(ctx.text)), "Trimmed whitespace.",
                                "No leading or trailing whitespace found.");
}

// Each character is mapped alone but may grow: "ß" becomes "SS".
TransformationOutcome transform_text_uppercase(TransformationContext& ctx) {
  return map_characters(ctx, append_upper, "Converted to uppercase.", "Text is already uppercase.");
}

TransformationOutcome transform_text_lowercase(TransformationContext& ctx) {
  return map_characters(ctx, append_lower, "Converted to lowercase.", "Text is already lowercase.");
}

TransformationOutcome transform_text_reverse_lines(TransformationContext& ctx) {
  return rearrange_lines(
      ctx,
      [](std::vector<std::string_view>& lines) {
        // Reversing is one short step on the views, not stopped halfway, hence the fixed true.
        std::reverse(lines.begin(), lines.end());
        return true;
      },
      "Reversed line order.", "Text is already reversed.");
}

namespace {

// Between two ASCII characters there is always a cluster boundary, except inside CR LF.
bool ascii_boundary(std::string_view text, std::size_t at) {
  // Reads the bytes on both sides, so at must lie between 1 and text.size() - 1.
  const auto before = static_cast<unsigned char>(text[at - 1]);
  const auto after = static_cast<unsigned char>(text[at]);
  return before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n');
}

// Calls `cluster(start, end)` for each extended grapheme cluster in order. Plain ASCII is cut without
// ICU; every other stretch runs from one sure boundary to the next through ICU's break iterator.
template <typename Cluster>
std::optional<std::string> for_each_grapheme(std::string_view text, Cluster cluster) {
  // One status serves all the ICU calls below; they do nothing once it holds a failure, so a
  // failed open also ends the loop before any text is read.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                                 ubrk_close);
  std::unique_ptr<UText, decltype(&utext_close)> ut(nullptr, utext_close);
  std::size_t pos = 0;
  while (U_SUCCESS(status) && pos < text.size()) {
    // The last byte has no right neighbour to compare with, so it is tested alone; asking
    // ascii_boundary there would read past the view.
    if (pos + 1 == text.size() ? static_cast<unsigned char>(text[pos]) < 0x80 : ascii_boundary(text, pos + 1)) {
      cluster(pos, pos + 1);
      ++pos;
      continue;
    }
    // pos + 1 has just been ruled out as a boundary, so the search goes on one byte later. In "aéb
    // c" the stretch starting at a is "aéb", four bytes, because the first ASCII pair is b and the
    // space.
    std::size_t end = pos + 2;
    while (end < text.size() && !ascii_boundary(text, end)) ++end;
    const std::string_view stretch = text.substr(pos, end - pos);
    // ICU reuses the UText passed in and returns it. Releasing it first keeps reset from closing
    // the very object that it is about to hold again.
    ut.reset(utext_openUTF8(ut.release(), stretch.data(), static_cast<int64_t>(stretch.size()), &status));
    ubrk_setUText(breaks.get(), ut.get(), &status);
    if (U_FAILURE(status)) break;
    int32_t from = 0;
    // For a UText over UTF-8 the boundaries are byte offsets, so adding pos turns them into
    // offsets in the whole text.
    for (int32_t b = ubrk_next(breaks.get()); b != UBRK_DONE; from = b, b = ubrk_next(breaks.get())) {
      cluster(pos + static_cast<std::size_t>(from), pos + static_cast<std::size_t>(b));
    }
    pos = end;
  }
  if (U_FAILURE(status)) return "Could not split the text into characters: " + std::string(u_errorName(status));
  return std::nullopt;
}

}  // namespace

// Writes each cluster at text.size() - end. In "ab\r\n" the CR LF spans 2 to 4 and goes to 0, b
// goes to 2 and a to 3, giving "\r\nba".
TransformationOutcome transform_text_reverse_string(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  // Each cluster goes where it ends up, counted from the back; no list of clusters is kept.
  std::string out(text.size(), '\0');
  auto error = for_each_grapheme(text, [&](std::size_t start, std::size_t end) {
    text.copy(out.data() + (text.size() - end), end - start, start);
  });
  if (error) return Failure{*error};
  // A cancel that came in during the walk is answered here, before the outcome is built.
  if (ctx.is_cancelled()) return cancelled();
  return transformation_outcome(ctx, std::move(out), "Reversed string.", "Text is already reversed.");
}

// The prefix goes before every line, whatever it holds: an empty line becomes "> " and "> a"
// becomes "> > a", one level deeper. A final LF gets no prefix after it.
TransformationOutcome transform_text_markdown_quote(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string out;
  // Only an estimate to save reallocations: two bytes a line fit when lines average 40 bytes or
  // more, and otherwise the string grows.
  out.reserve(ctx.text.size() + ctx.text.size() / 20 + 2);
  TerminatedLines lines(ctx.text);
  TerminatedLine line;
  for (std::size_t n = 0; lines.next(line); ++n) {
    if (n % kLineStride == 0 && ctx.is_cancelled()) return cancelled();
    out.append("> ");
    out.append(line.content);
    out.append(line.terminator);
  }
  return transformation_outcome(ctx, std::move(out), "Added Markdown block-quote prefix.",
                                "Lines already start with \">\".");
}

// Only ASCII letters change. Bytes of longer UTF-8 characters match none of the ranges, so the
// encoding stays whole, and a second run gives the text back.
TransformationOutcome transform_text_rot13(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  std::string out(ctx.text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    char& c = out[i];
    // The halves are handled apart to stay within the alphabet: m plus 13 is z, while n minus 13
    // is a.
    if ((c >= 'a' && c <= 'm') || (c >= 'A' && c <= 'M')) {
      c = static_cast<char>(c + 13);
    } else if ((c >= 'n' && c <= 'z') || (c >= 'N' && c <= 'Z')) {
      c = static_cast<char>(c - 13);
    }
  }
  return transformation_outcome(ctx, std::move(out), "Applied ROT-13.", "Text contains no ASCII letters.");
}

// Escapes so that the slash removal gives the same bytes back. A NUL byte turns into a backslash
// and the digit 0.
TransformationOutcome transform_text_add_slashes(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size() + text.size() / 10);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    const char c = text[i];
    if (c == '\0') {
      out.append("\\0");
    } else {
      // The backslash itself must be escaped too, or one already in the text would be taken for
      // the start of an escape on the way back.
      if (c == '"' || c == '\'' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
  }
  return transformation_outcome(ctx, std::move(out), "Added slashes.", "No characters needed escaping.");
}

TransformationOutcome transform_text_remove_slashes(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Steps onto the escaped character, so a second backslash is copied as text and opens no new
    // escape. A lone backslash at the end of the text is dropped.
    if (++i == text.size()) break;
    // The escaped character is copied whole, also when it spans several bytes.
    if (text[i] == '0') {
      out.push_back('\0');
    } else {
      // For a longer UTF-8 character this is the first byte; the others follow through the plain
      // branch in the next rounds.
      out.push_back(text[i]);
    }
  }
  return transformation_outcome(ctx, std::move(out), "Removed slashes.", "No escape sequences found.");
}

TransformationOutcome transform_text_sort_lines(TransformationContext& ctx) {
  return rearrange_lines(
      ctx,
      [&ctx](std::vector<std::string_view>& lines) {
        // A cancel makes the sort give false, which rearrange_lines turns into the cancelled
        // Failure.
        return sort_lines_unless(lines, [&ctx] { return ctx.is_cancelled(); });
      },
      "Sorted lines.", "Lines are already sorted.");
}

// CR LF, a lone CR and a lone LF become one space each, the final one too, and spaces are not
// merged: "a\r\n\r\nb\n" gives a, two spaces, b and a space.
TransformationOutcome transform_text_collapse_lines(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return cancelled();
  const std::string_view text = ctx.text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % kByteStride == 0 && ctx.is_cancelled()) return cancelled();
    const char c = text[i];
    if (c == '\r') {
      out.push_back(' ');
      // Steps over the LF of a CR LF pair, which would otherwise add a second space.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c == '\n' ? ' ' : c);
    }
  }
  return transformation_outcome(ctx, std::move(out), "Collapsed lines into one.", "Text is already on one line.");
}

}  // namespace tw::transform
