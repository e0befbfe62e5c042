/*
 * Checks the text helpers beneath the search: word characters, whole-word lookup, lower-casing
 * that maps positions back to the input, and the error made from a cancel flag. Positions are
 * UTF-8 byte offsets, so "é" moves what follows by two.
 */
#include "search/words.h"

#include <gtest/gtest.h>

#include "search/cancel.h"

namespace tw::search {
namespace {

TEST(IsWordChar, LettersDigitsAndUnderscore) {
  for (char32_t c : {U'a', U'Z', U'0', U'_', U'é', U'ß', U'ж', U'中', U'٣', U'Ⅻ', U'½'}) EXPECT_TRUE(is_word_char(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U' ', U'-', U'.', U'#', U'\u00A0', U'…', U'\u0301'}) EXPECT_FALSE(is_word_char(c)) << static_cast<std::uint32_t>(c);
}

struct WholeWordCase {
  const char* text;
  const char* term;
  std::optional<std::size_t> at;
};

TEST(FindWholeWord, FirstOccurrenceStandingAlone) {
  // "cat_" is passed over because "_" is a word character, which leaves the match at 10. A "-"
  // between letters does not stand alone, but between spaces it does. An empty term is never
  // found.
  const WholeWordCase cases[] = {
      {"concat cat", "cat", 7},
      {"cat", "cat", 0},
      {"cats cat_ cat", "cat", 10},
      {"report.md", "port", std::nullopt},
      {"report.md", "md", 7},
      {"é cat écat", "cat", 3},
      {"écat", "cat", std::nullopt},
      {"a-b", "-", std::nullopt},
      {"a - b", "-", 2},
      {"", "x", std::nullopt},
      {"x", "", std::nullopt},
      {"ab ab", "b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_whole_word(c.text, c.term), c.at) << c.text << " / " << c.term;
}

TEST(LoweredText, MapsPositionsBackAcrossLengthChanges) {
  // U+212A KELVIN SIGN (3 bytes) lower-cases to "k" (1 byte).
  LoweredText lowered("\u212AB.md");
  EXPECT_EQ(lowered.text(), "kb.md");
  EXPECT_EQ(lowered.input_start(1), 3u);
  EXPECT_EQ(lowered.input_end(1), 3u);
  // The end of the lowered text, 5, maps to 3 + 4 = 7 input bytes.
  EXPECT_EQ(lowered.input_end(5), 7u);
  // U+0130 lower-cases to "i" plus a combining dot: a position inside it ends after the whole capital.
  LoweredText dotted("\u0130x");
  EXPECT_EQ(dotted.text(), "i\u0307x");
  EXPECT_EQ(dotted.input_end(1), 2u);
  // The last capital sigma becomes the word-final form, so lower-casing depends on a letter's
  // neighbours.
  EXPECT_EQ(LoweredText("ΟΔΟΣ").text(), "οδος");
}

TEST(SearchCancelledError, ReportsOnlyASetFlag) {
  std::atomic<bool> flag{false};
  EXPECT_TRUE(search_cancelled_error(flag).ok());
  flag = true;
  Status s = search_cancelled_error(flag);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Search cancelled.");
}

}  // namespace
}  // namespace tw::search
