/*
 * Runs the commands that trim, recase, reverse, quote, escape, sort and join text, and compares
 * each outcome with one flat string: the output in brackets, then the message and the level. Fixed
 * cases go through check_cases, which takes a command id, a text and that string. Where fixed
 * cases would be too few, an independent result is computed instead: ICU's own cluster boundaries
 * for reversing and std::stable_sort for sorting. The last test sets the cancel flag before a body
 * starts and expects a failure in place of any result.
 */
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "outcome_text.h"
#include "transform/text_rules.h"

namespace tw::transform {
namespace {

using testing::check_cases;

// Greek capitals alpha, beta, sigma and their small forms (medial sigma U+03C3).
const std::string kAlphaBetaSigma = "\xCE\x91\xCE\x92\xCE\xA3";
// Ends in CF 83 although the sigma closes the word. A mapping that looked at the neighbours would
// write CF 82 there.
const std::string kSmallAlphaBetaSigma = "\xCE\xB1\xCE\xB2\xCF\x83";

// An unchanged text still comes back as a replacement, but with the info message instead of the
// success one. Several commands normalise line ends while they work: reversing "a\r\nb\r\n" gives
// "b\na\n", with the final line end still last. Sorting goes by bytes, so "10" comes before "9"
// and "B" before "a". A line of only spaces counts as blank, which is why "   " collapses to
// nothing.
TEST(LineAndWhitespaceBodies, TableOfCases) {
  // A hex escape swallows every hex digit after it, so a literal such as "\x9F" "e" has to stay
  // split. Texts with a NUL inside give their length, because a plain literal would end at the
  // NUL.
  check_cases({
      {"text.trim-trailing-whitespace", "a \t\r\nb  \nc ", "replace[a\r\nb\nc] Trimmed trailing whitespace. success"},
      {"text.trim-trailing-whitespace", "a\xC2\xA0\nb\r\r\n\f", "replace[a\xC2\xA0\nb\r\r\n\f] No trailing whitespace found. info"},
      {"text.trim-trailing-whitespace", "", "replace[] No trailing whitespace found. info"},
      {"text.collapse-blank-lines", "a\n \n\t\n\nb\n", "replace[a\n\nb\n] Collapsed blank lines. success"},
      {"text.collapse-blank-lines", "a\n\n", "replace[a\n\n] No repeated blank lines found. info"},
      {"text.collapse-blank-lines", "   ", "replace[] Collapsed blank lines. success"},
      {"text.collapse-blank-lines", "\n\n", "replace[\n] Collapsed blank lines. success"},
      {"text.collapse-blank-lines", "\n\n\na", "replace[\na] Collapsed blank lines. success"},
      {"text.collapse-blank-lines", "a\r\n\xE3\x80\x80\r\n\r\nb", "replace[a\r\n\r\nb] Collapsed blank lines. success"},
      {"text.collapse-blank-lines", "", "replace[] No repeated blank lines found. info"},
      {"text.trim", "\xE3\x80\x80hello world\n", "replace[hello world] Trimmed whitespace. success"},
      {"text.trim", "\xC2\xA0\r\n", "replace[] Trimmed whitespace. success"},
      {"text.trim", "a b", "replace[a b] No leading or trailing whitespace found. info"},
      {"text.uppercase", "Stra\xC3\x9F" "e \xC5\x89", "replace[STRASSE \xCA\xBCN] Converted to uppercase. success"},
      {"text.uppercase", "ABC\r\n1", "replace[ABC\r\n1] Text is already uppercase. info"},
      {"text.lowercase", kAlphaBetaSigma, "replace[" + kSmallAlphaBetaSigma + "] Converted to lowercase. success"},
      {"text.lowercase", "\xC4\xB0X", "replace[i\xCC\x87x] Converted to lowercase. success"},
      {"text.lowercase", "", "replace[] Text is already lowercase. info"},
      {"text.reverse-lines", "a\r\nb\r\n", "replace[b\na\n] Reversed line order. success"},
      {"text.reverse-lines", "a\nb", "replace[b\na] Reversed line order. success"},
      {"text.reverse-lines", "", "replace[] Text is already reversed. info"},
      {"text.reverse-string", "abe\xCC\x81", "replace[e\xCC\x81" "ba] Reversed string. success"},
      {"text.reverse-string", "a\r\nb", "replace[b\r\na] Reversed string. success"},
      // A flag (two regional indicators) and a family joined by zero-width joiners move whole.
      {"text.reverse-string", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7",
       "replace[\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7] Reversed string. success"},
      {"text.reverse-string", "", "replace[] Text is already reversed. info"},
      {"text.markdown-quote", "a\n\n> b", "replace[> a\n> \n> > b] Added Markdown block-quote prefix. success"},
      {"text.markdown-quote", "a\r\n", "replace[> a\r\n] Added Markdown block-quote prefix. success"},
      {"text.markdown-quote", "", "replace[] Lines already start with \">\". info"},
      {"text.rot13", "Hello, w\xC3\xB6rld", "replace[Uryyb, j\xC3\xB6" "eyq] Applied ROT-13. success"},
      {"text.rot13", "123 \xC3\xA9", "replace[123 \xC3\xA9] Text contains no ASCII letters. info"},
      {"text.add-slashes", "'\"\\", "replace[\\'\\\"\\\\] Added slashes. success"},
      {"text.add-slashes", std::string("a\0b", 3), "replace[a\\0b] Added slashes. success"},
      {"text.add-slashes", "plain \xC3\xA9", "replace[plain \xC3\xA9] No characters needed escaping. info"},
      {"text.remove-slashes", "\\'\\\"\\\\", "replace['\"\\] Removed slashes. success"},
      {"text.remove-slashes", "a\\0b\\n\\\xC3\xA9", "replace[" + std::string("a\0bn\xC3\xA9", 6) + "] Removed slashes. success"},
      {"text.remove-slashes", "abc\\", "replace[abc] Removed slashes. success"},
      {"text.remove-slashes", "abc", "replace[abc] No escape sequences found. info"},
      {"text.sort-lines", "b\nB\na\n10\n9", "replace[10\n9\nB\na\nb] Sorted lines. success"},
      {"text.sort-lines", "b\r\n\xC3\xA9\r\na\r\n", "replace[a\nb\n\xC3\xA9\n] Sorted lines. success"},
      {"text.sort-lines", "\na\nb\n", "replace[\na\nb\n] Lines are already sorted. info"},
      {"text.collapse-lines", "a\r\nb\rc\nd", "replace[a b c d] Collapsed lines into one. success"},
      {"text.collapse-lines", "a\n\nb\n", "replace[a  b ] Collapsed lines into one. success"},
      {"text.collapse-lines", "abc", "replace[abc] Text is already on one line. info"},
  });
}

// Both sigma forms share one capital, so a final sigma that is uppercased and then lowercased
// comes back as the medial one.
TEST(LineAndWhitespaceBodies, CaseMappingIgnoresContextSoSigmaStaysMedialAtTheEnd) {
  // Word-final capital sigma after a cased letter: ICU's string lower-casing would write the final sigma.
  check_cases({
      {"text.lowercase", "\xCE\x9F\xCE\xA3 \xCE\xA3", "replace[\xCE\xBF\xCF\x83 \xCF\x83] Converted to lowercase. success"},
      {"text.uppercase", "\xCF\x82", "replace[\xCE\xA3] Converted to uppercase. success"},
  });
}

// The clusters of the whole text in one pass of ICU's break iterator, reversed.
std::string reverse_by_icu(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the bytes of text in place, so text has to outlive it, and the boundaries come
  // back as byte offsets that substr can use directly.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ubrk_setUText(breaks, ut, &status);
  // ubrk_next first reports the boundary after the start, so 0 is put in by hand. An empty text
  // leaves only that entry, and the loop below then adds nothing.
  std::vector<int32_t> bounds{0};
  for (int32_t b = ubrk_next(breaks); b != UBRK_DONE; b = ubrk_next(breaks)) bounds.push_back(b);
  ubrk_close(breaks);
  utext_close(ut);
  std::string out;
  // Walks the clusters from last to first. For "a\r\nb" the bounds are 0, 1, 3, 4, which gives
  // "b", then "\r\n", then "a".
  for (std::size_t i = bounds.size() - 1; i > 0; --i) out += text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
  return out;
}

TEST(LineAndWhitespaceBodies, ReverseStringCutsAsOneWholeTextPassWould) {
  // ASCII next to combining marks, CR LF, regional indicators, joiners, Hangul jamo, a virama and a
  // prepended Arabic number sign.
  const char* const fragments[] = {"a", "\r", "\n", " ", "\xCC\x81", "\xF0\x9F\x87\xAB", "\xE2\x80\x8D",
                                   "\xF0\x9F\x91\xA8", "\xE1\x84\x80", "\xE1\x85\xA1", "\xE1\x86\xA8",
                                   "\xE0\xA4\x95\xE0\xA5\x8D", "\xD8\x80", "\xF0\x9F\x8F\xBD", "\xC3\xA9"};
  // The fixed seed makes a failing text come back on the next run. Plain remainders are used
  // because the standard fixes the engine's numbers but not those of its distributions.
  std::mt19937 random(20261218);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    // Many fragments are only parts of a cluster, so whether two neighbours join depends on what
    // the draw puts side by side.
    for (int k = 0; k < count; ++k) text += fragments[random() % std::size(fragments)];
    const auto outcome = testing::run("text.reverse-string", text);
    ASSERT_EQ(std::get<ReplaceText>(outcome).output, reverse_by_icu(text)) << text;
  }
}

// One std::stable_sort call could not stop: a cancel on 200 MB waited 15-19 s for the sort to end.
TEST(SortLinesUnless, SortsStablyAndStopsSoonAfterTheAnswerTurns) {
  std::mt19937 random(7);
  std::vector<std::string> owned;
  // At most 5000 numbers, each with or without the accent, give no more than 10,000 different
  // lines, so 100,000 lines must contain many equal ones for the stability check.
  for (int i = 0; i < 100'000; ++i) owned.push_back(std::to_string(random() % 5000) + (i % 2 ? "" : "\xC3\xA9"));
  // The views point into owned, which must not change from here on: a reallocation would leave
  // them dangling.
  std::vector<std::string_view> lines(owned.begin(), owned.end());
  std::vector<std::string_view> expected = lines;
  std::stable_sort(expected.begin(), expected.end());

  std::vector<std::string_view> sorted = lines;
  ASSERT_TRUE(sort_lines_unless(sorted, [] { return false; }));
  // Equal lines keep their order: the views point into their own strings.
  ASSERT_EQ(sorted.size(), expected.size());
  // Comparing addresses instead of contents shows which of several equal lines stands at each
  // place. Comparing contents would also pass if equal lines had been swapped.
  for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i].data(), expected[i].data()) << i;

  // A stop at the first ask, in the first runs, and in a later merge pass.
  for (int turn_at : {1, 3, 40}) {
    // Each stop starts from the unsorted order again, because a sort that gave up may leave its
    // views partly rearranged.
    std::vector<std::string_view> stopped = lines;
    int asked = 0;
    EXPECT_FALSE(sort_lines_unless(stopped, [&] { return ++asked >= turn_at; }));
    EXPECT_EQ(asked, turn_at);  // not asked again after the turn: it gave up at once
    // Reduces a list to its sorted addresses, so two lists match when they hold the same lines in
    // any order. std::less is needed because a plain < between pointers into different strings has
    // no specified result.
    auto places = [](const std::vector<std::string_view>& views) {
      std::vector<const char*> out;
      for (std::string_view v : views) out.push_back(v.data());
      std::sort(out.begin(), out.end(), std::less<const char*>());
      return out;
    };
    EXPECT_EQ(places(stopped), places(lines)) << "lines lost after a stop at ask " << turn_at;
  }
}

// The text "a b\n" is not valid JSON, so for json.keys-snake-case the cancellation has to win over
// a parse fault as well.
TEST(LineAndWhitespaceBodies, CancelledBeforeTheStartFails) {
  for (std::string_view id : {"text.trim-trailing-whitespace", "text.collapse-blank-lines", "text.trim", "text.uppercase",
                              "text.lowercase", "text.reverse-lines", "text.reverse-string", "text.markdown-quote",
                              "text.rot13", "text.add-slashes", "text.remove-slashes", "text.sort-lines",
                              "text.collapse-lines", "text.camel-case", "text.sponge-case", "json.keys-snake-case"}) {
    std::atomic<bool> cancelled{true};
    TransformationContext ctx{"a b\n", cancelled};
    EXPECT_EQ(testing::describe(run_transformation_body(*transformation_index(id), ctx)),
              "fail Transformation cancelled.")
        << id;
  }
}

}  // namespace
}  // namespace tw::transform
