/*
 * Checks how a search query cuts text into plain and highlighted fragments, how a glob reduces to
 * literal pieces, and how a long matched line is shortened to a window. The regex and glob query
 * builders start from the literal one and switch on one flag. Results are flattened to strings
 * before comparison: one helper keeps match flags as brackets, the other drops them to leave the
 * visible text.
 */
#include "search/fragments.h"

#include <gtest/gtest.h>

namespace tw::search {
namespace {

// Fragments written as text with the matches in brackets: "x[abc]dx".
std::string marked(const std::vector<HighlightFragment>& fragments) {
  std::string out;
  // Neighbouring plain fragments run together here, so a and b in two fragments read the same as
  // ab in one; a test of where plain text splits must compare the fragments themselves.
  for (const auto& f : fragments) out += f.is_match ? "[" + f.text + "]" : f.text;
  return out;
}

SearchQuery literal(std::vector<std::string> terms, bool case_sensitive = false, bool whole_word = false) {
  SearchQuery q;
  q.terms = std::move(terms);
  q.case_sensitive = case_sensitive;
  q.whole_word = whole_word;
  return q;
}

SearchQuery regex(std::string term, bool whole_word = false) {
  // Case sensitivity is fixed to false, so a regex query for rep marks Rep too.
  SearchQuery q = literal({std::move(term)}, false, whole_word);
  q.use_regex = true;
  return q;
}

SearchQuery glob(std::string term) {
  SearchQuery q = literal({std::move(term)});
  q.is_glob = true;
  return q;
}

struct FragmentCase {
  const char* text;
  SearchQuery query;
  const char* expected;
};

TEST(BuildHighlightFragments, ModesCutTheTextIntoMatches) {
  // The leftmost match wins and the search resumes after its end: in xabcdx, abc covers bytes 1 to
  // 3, so bcd at byte 2 goes unmarked. From the same start the longer term wins, as abc over ab. A
  // glob marks its literal parts alone.
  const FragmentCase cases[] = {
      {"xabcdx", literal({"abc", "bcd"}), "x[abc]dx"},
      {"abcd", literal({"ab", "abc"}), "[abc]d"},
      {"README.md", literal({"readme"}), "[README].md"},
      {"README.md", literal({"readme"}, true), "README.md"},
      {"concat cat", literal({"cat"}, false, true), "concat [cat]"},
      {"a cat, a cat", literal({"cat"}), "a [cat], a [cat]"},
      {"\u212AB.md", literal({"kb"}), "[\u212AB].md"},
      {"notes.md", glob("*.md"), "notes[.md]"},
      {"bxzy", glob("[abc]x?y"), "b[x]z[y]"},
      {"a.rs b.TOML", glob("*.{rs, toml}"), "a[.rs] b[.TOML]"},
      {"notes.md", glob("*"), "notes.md"},
      {"ab", regex("x*"), "ab"},
      {"report.md", regex("^rep"), "[rep]ort.md"},
      {"Rep rep", regex("rep"), "[Rep] [rep]"},
      {"cat concat", regex("cat", true), "[cat] concat"},
      {"anything", regex("("), "anything"},
      {"", literal({"a"}), ""},
      {"text", literal({}), "text"},
  };
  for (const auto& c : cases) {
    auto fragments = build_highlight_fragments(c.text, c.query);
    EXPECT_EQ(marked(fragments), c.expected) << c.text;
    // The bracketed string is empty both for no fragments and for one empty fragment, so this
    // separately requires at least one.
    ASSERT_FALSE(fragments.empty());
  }
}

TEST(BuildHighlightFragments, EmptyMatchesSplitWithoutHighlighting) {
  auto fragments = build_highlight_fragments("ab", regex("x*"));
  // The empty match between a and b cuts the text there, while those at the two ends add no empty
  // fragments.
  EXPECT_EQ(fragments, (std::vector<HighlightFragment>{{"a", false}, {"b", false}}));
  EXPECT_EQ(build_highlight_fragments("", literal({"a"})), (std::vector<HighlightFragment>{{"", false}}));
}

TEST(ExpandGlobBraces, AlternativesInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(expand_glob_braces("*.{rs, toml}"), (V{"*.rs", "*.toml"}));
  EXPECT_EQ(expand_glob_braces("a{b,c}d{e,f}"), (V{"abde", "abdf", "acde", "acdf"}));
  EXPECT_EQ(expand_glob_braces("{x"), (V{"{x"}));
  EXPECT_EQ(expand_glob_braces("{x}"), (V{"x"}));
  // Braces don't nest: the first closing brace ends the group, giving a, {b and c, each followed
  // by the leftover brace. The middle one, {b}, is then expanded again to b.
  EXPECT_EQ(expand_glob_braces("{a,{b,c}}"), (V{"a}", "b", "c}"}));
}

TEST(ExpandGlobBraces, ManyBracePairsStopAtTheCap) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "{a,b}";
  // Forty pairs would give 2^40 patterns, so expansion has to stop while building them.
  EXPECT_EQ(expand_glob_braces(pattern).size(), kMaxGlobExpansions);
}

TEST(GlobLiteralPieces, WildcardsSplitAndClassesDrop) {
  using V = std::vector<std::string>;
  EXPECT_EQ(glob_literal_pieces("[abc]x?y", false), (V{"x", "y"}));
  EXPECT_EQ(glob_literal_pieces("*.MD", false), (V{".md"}));
  EXPECT_EQ(glob_literal_pieces("*.MD", true), (V{".MD"}));
  // An unclosed class drops the rest of the pattern with it.
  EXPECT_EQ(glob_literal_pieces("a[bc", false), (V{"a"}));
  // Both alternatives expand to a*, yet the shared piece is kept once.
  EXPECT_EQ(glob_literal_pieces("{a,a}*", false), (V{"a"}));
}

std::string line_text(const std::optional<MatchedLine>& line) {
  std::string out;
  for (const auto& f : line->fragments) out += f.text;
  return out;
}

TEST(BuildMatchedLine, WindowsLongLinesAroundTheFirstOccurrence) {
  const std::string ellipsis = "\u2026";
  // Indentation and line ending go before the length is measured, so these 84 bytes count as 80
  // and stay uncut.
  std::string exact(80, 'a');
  EXPECT_EQ(line_text(build_matched_line({1, "  " + exact + "\r\n"}, literal({"zzz"}))), exact);

  std::string line = std::string(50, 'a') + "needle" + std::string(25, 'b');  // 81 bytes
  // The match is at byte 50 and the window opens 20 bytes earlier, at 30. The 51 bytes left fit
  // within 80, so only the front gets an ellipsis.
  auto shown = build_matched_line({7, line}, literal({"needle"}));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->line_number, 7u);
  EXPECT_EQ(line_text(shown), ellipsis + line.substr(30));
  EXPECT_EQ(marked(shown->fragments), ellipsis + std::string(20, 'a') + "[needle]" + std::string(25, 'b'));

  std::string long_line = "needle" + std::string(200, 'x');
  EXPECT_EQ(line_text(build_matched_line({1, long_line}, literal({"needle"}))), long_line.substr(0, 80) + ellipsis);
  // With no occurrence to centre on, whether the term is absent or the regex is broken, the window
  // opens at the line's start.
  EXPECT_EQ(line_text(build_matched_line({1, long_line}, literal({"absent"}))), long_line.substr(0, 80) + ellipsis);
  EXPECT_EQ(line_text(build_matched_line({1, long_line}, glob("*.md"))), long_line.substr(0, 80) + ellipsis);
  EXPECT_EQ(line_text(build_matched_line({1, long_line}, regex("("))), long_line.substr(0, 80) + ellipsis);

  std::string middle = std::string(100, 'x') + "NEEDLE" + std::string(100, 'y');
  // The match at byte 100 puts the window at bytes 80 to 159, with text cut on both sides.
  EXPECT_EQ(line_text(build_matched_line({1, middle}, regex("needle"))),
            ellipsis + middle.substr(80, 80) + ellipsis);
}

TEST(BuildMatchedLine, CutsNeverSplitACharacter) {
  // 79 ASCII bytes and a two-byte character straddling byte 80.
  std::string line = std::string(79, 'a') + "é" + std::string(10, 'b');
  EXPECT_EQ(line_text(build_matched_line({1, line}, literal({"absent"}))), std::string(79, 'a') + "\u2026");
  // The window's start moves forward past a character that byte b - 20 falls inside.
  std::string lead = "é" + std::string(19, 'a') + "needle" + std::string(100, 'c');
  // The needle is at byte 21, so the window would open at byte 1, inside é, and moves to 2. The
  // ellipsis takes three bytes, leaving two for aa.
  EXPECT_EQ(line_text(build_matched_line({1, lead}, literal({"needle"}))).substr(0, 5), "\u2026aa");
}

TEST(BuildMatchedLine, NoLineNumberNoLine) {
  EXPECT_FALSE(build_matched_line({std::nullopt, "needle"}, literal({"needle"})));
}

}  // namespace
}  // namespace tw::search
