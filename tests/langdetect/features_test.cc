/*
 * Follows a text through the stages that narrow down its language: compute_content_features
 * measures it, compute_family_scores turns the measurements into a list of scored families, and
 * select_families picks the ones to keep. Some tests check a single stage and others chain two or
 * three, with texts small enough to work out the expected numbers by hand. The bracket check is
 * also called by itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "langdetect/features.h"
#include "langdetect/regex.h"

namespace tw::langdetect {
namespace {

using enum LanguageFamily;

// Gives 0 for a family that is not in the list, so an expected 0 does not tell an absent family
// from one listed with a zero score.
double score_of(const std::vector<FamilyScore>& scores, LanguageFamily family) {
  for (const auto& s : scores) {
    if (s.family == family) return s.score;
  }
  return 0;
}

// The word ratios are counted by walking the words; they must be what the two word-list patterns count,
// in both engines' territory: ASCII words, words with non-ASCII letters, digits and underscores inside
// words, and the two non-ASCII letters that fold to ASCII (long s, Kelvin sign).
TEST(ContentFeatures, WordRatiosAreThoseOfTheWordListPatterns) {
  // The closing \b matters because "the" is listed before "then" and "these": it rejects the short
  // match inside a longer word, so the longer alternative can match.
  const auto function_words = *Regex::compile(
      R"((?i)\b(the|is|are|was|were|be|been|being|have|has|had|do|does|did|will|would|could|should|shall|may|might|can|must|a|an|and|but|or|not|no|so|if|then|than|that|this|these|those|it|its|of|in|on|at|to|for|with|from|by|about|as|into|through|during|before|after|above|below|between|out|up|down|off|over|under|again|further|also|just|very|too|more|most|other|each|some|such|only|own|same|all|both|few|many|any|every|much|what|which|who|how|when|where|why)\b)");
  const auto pronouns = *Regex::compile(
      R"((?i)\b(I|you|we|they|he|she|my|your|our|their|his|her|me|us|them|mine|yours|ours|theirs|myself|yourself|ourselves|themselves)\b)");
  // In the third text "the" counts neither in the_x, the2, 2the nor _the, since digits and
  // underscores belong to words; the-then and the.the give two matches each, four in all. Literals
  // are split after some hex escapes because an escape would otherwise take a following letter
  // such as "b" or "e" as another hex digit.
  const std::string texts[] = {
      "The cat and THE dog; these are those, then THAN that.",
      "I think you and we know: they'd say it's theirs, not OURS.",
      "the_x the2 2the _the the-then the.the",
      "\xC3\xBC" "ber the gr\xC3\xB6\xC3\x9F" "e and die Gr\xC3\xB6\xC3\x9F" "e: the\xC3\xA9 \xC3\xA9the the",
      "thi\xC5\xBF is \xC5\xBFo \xE2\x84\xAA (Kelvin) and \xE2\x84\xAA" "elvin; my\xC5\xBF" "elf",
      "\xCE\x95\xCE\xBB\xCF\x80\xCE\xAF\xCE\xB6\xCE\xBF\xCF\x85\xCE\xBC\xCE\xB5 the \xE2\x80\x94 of \xE2\x80\x94in",
  };
  for (const std::string& text : texts) {
    const Subject subject = Subject::of(text);
    const ContentFeatures f = compute_content_features(text);
    // Guards the divisions below against a zero count; a failure here ends the test, so later
    // texts go unchecked.
    ASSERT_GT(f.word_count, 0u) << text;
    const double words = static_cast<double>(f.word_count);
    // Exact equality is intended: the expected value is a whole count divided by the same
    // word_count, so a difference of one word shows.
    EXPECT_EQ(f.function_word_ratio, static_cast<double>(function_words->count(subject)) / words) << text;
    EXPECT_EQ(f.pronoun_ratio, static_cast<double>(pronouns->count(subject)) / words) << text;
  }
}

// A bar counts when a word character follows it, with or without spaces between, and no other bar
// touches it. In "y ||z" the second bar stands right before a letter and still does not count.
TEST(ContentFeatures, DoubledBarsAreNoPipes) {
  const struct {
    const char* text;
    std::size_t pipes;
  } cases[] = {
      {"ls -l | grep x |  wc -l", 2},
      {"if (a || b || c) {}\nx = y ||z", 0},
      {"cmd || exit 1", 0},
      {"| name | size |\n|---|---|", 2},       // a table's bars before words
      {"x |= 1 | 2", 1},                          // digits are word characters; "=" is not
      {"echo a |\xC3\xA4", 1},                  // a non-ASCII word character after the bar
  };
  for (const auto& c : cases) EXPECT_EQ(compute_content_features(c.text).pipe_count, c.pipes) << c.text;
}

// One pronoun ("you") and one function word ("at") among four words are not enough for a prose
// score.
TEST(ContentFeatures, ShortNoteHasNoProse) {
  const auto scores = compute_family_scores(compute_content_features("See you at noon"));
  EXPECT_EQ(score_of(scores, Prose), 0);
}

TEST(ContentFeatures, SingleLineWithoutSqlScoresNoCode) {
  EXPECT_EQ(score_of(compute_family_scores(compute_content_features("a == b && c != d")), Code), 0);
  // Each line holds ==, && and !=, so six operators over two lines give 3.0. The second line is
  // what lets the Code score rise above 0.
  const auto twice = compute_content_features("a == b && c != d\na == b && c != d");
  EXPECT_EQ(twice.non_empty_line_count, 2u);
  EXPECT_DOUBLE_EQ(twice.operator_ratio, 3.0);
  EXPECT_DOUBLE_EQ(score_of(compute_family_scores(twice), Code), 0.15);
}

// An SQL line is the exception to the single-line rule above: one matching line out of one gives a
// ratio of 1.0 and a Code score.
TEST(ContentFeatures, SingleSqlLineStartsCode) {
  const auto f = compute_content_features("SELECT 1");
  EXPECT_DOUBLE_EQ(f.sql_line_ratio, 1.0);
  EXPECT_DOUBLE_EQ(score_of(compute_family_scores(f), Code), 0.2);
}

TEST(ContentFeatures, EqualScoresKeepAppendOrderNotEnumOrder) {
  const char* json =
      "{\n"
      "  \"name\": \"x\",\n"
      "  \"version\": \"1.0.0\",\n"
      "  \"scripts\": {\n"
      "    \"build\": \"make\"\n"
      "  }\n"
      "}";
  const auto f = compute_content_features(json);
  EXPECT_EQ(f.key_value_line_ratio, 0.0);
  EXPECT_EQ(f.max_indent, 2u);
  // The opening line, the "scripts" line and the two closing lines are the four brace lines among
  // seven.
  EXPECT_DOUBLE_EQ(f.brace_line_ratio, 4.0 / 7.0);
  const auto scores = compute_family_scores(f);
  // Stops the test before the indexing below can run past a shorter list.
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].family, Code);  // Data comes first in the enum, Code in the append order
  EXPECT_DOUBLE_EQ(scores[0].score, 0.25);
  EXPECT_EQ(scores[1].family, Data);
  EXPECT_DOUBLE_EQ(scores[1].score, 0.25);
  EXPECT_EQ(select_families(scores), (std::vector<LanguageFamily>{Code, Data}));
}

TEST(SelectFamilies, ClearWinnerOrEveryScoredFamily) {
  EXPECT_TRUE(select_families({}).empty());
  EXPECT_EQ(select_families({{Shell, 0.05}}), (std::vector<LanguageFamily>{Shell}));
  // The runner-up stays at exactly half the top score, 0.25 against 0.5, and falls out at 0.24. In
  // the last case Data stays with a quarter of the top score, because Code reaches half.
  EXPECT_EQ(select_families({{Code, 0.5}, {Data, 0.25}}), (std::vector<LanguageFamily>{Code, Data}));
  EXPECT_EQ(select_families({{Code, 0.5}, {Data, 0.24}}), (std::vector<LanguageFamily>{Code}));
  EXPECT_EQ(select_families({{Prose, 0.4}, {Code, 0.2}, {Data, 0.1}}),
            (std::vector<LanguageFamily>{Prose, Code, Data}));
}

TEST(ContentFeatures, BracketScan) {
  EXPECT_FALSE(brackets_balanced(") ("));
  EXPECT_TRUE(brackets_balanced("f(\")\")"));
  EXPECT_TRUE(brackets_balanced("s = \"a\\\"(\" + x"));  // an escaped quote does not close the string
  // The quote after an escaped backslash still reads as escaped: the string stays open over the ")".
  EXPECT_TRUE(brackets_balanced("s = \"a\\\\\" )"));
  EXPECT_TRUE(brackets_balanced("open \"(( never closed"));
  // One opener is left unclosed here, while in the first case a closer comes before its opener.
  EXPECT_FALSE(brackets_balanced("[{]"));
}

TEST(ContentFeatures, IndentWordsAndRatios) {
  // Indent is counted in steps of two spaces, rounded down: five spaces give 2, and a tab gives 0.
  EXPECT_EQ(compute_content_features("a\n     b").max_indent, 2u);
  EXPECT_EQ(compute_content_features("a\n\tb").max_indent, 0u);
  // Without words the ratios must be 0 and not the result of dividing by zero.
  const auto punctuation = compute_content_features("!!! ??? ...");
  EXPECT_EQ(punctuation.word_count, 0u);
  EXPECT_EQ(punctuation.function_word_ratio, 0.0);
  EXPECT_EQ(punctuation.pronoun_ratio, 0.0);
  const auto prose = compute_content_features("Hi Anna,\nDid you see it?\n\nThanks, I'm sure we'll manage.");
  EXPECT_EQ(prose.non_empty_line_count, 3u);
  EXPECT_TRUE(prose.has_greeting);
  EXPECT_TRUE(prose.has_sign_off);
  EXPECT_EQ(prose.contraction_count, 2u);
  // One of three lines asks a question; the blank line is not in the divisor.
  EXPECT_DOUBLE_EQ(prose.question_line_ratio, 1.0 / 3.0);
}

TEST(ContentFeatures, TagRatioCountsMatchedBytes) {
  const auto f = compute_content_features("<b>bold</b>");
  // The tags take 3 and 4 bytes of the 11; the text between them is not counted.
  EXPECT_DOUBLE_EQ(f.tag_ratio, 7.0 / 11.0);
}

}  // namespace
}  // namespace tw::langdetect
