/*
 * Holds the regex layer to one meaning on two engines, RE2 and PCRE2. The differential tests run
 * the catalogue's and the detectors' patterns over two shared corpora and compare the engines with
 * each other, or a set scan with single matches. The remaining tests pin down match counts,
 * positions and groups for small patterns whose answer can be worked out by hand. A new catalogue
 * or detector pattern joins the differential tests by itself, since the sources are collected at
 * run time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langdetect/catalogue.h"
#include "langdetect/custom_detectors.h"
#include "langdetect/regex.h"
#include "langdetect/scoring.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// A pattern that fails to compile is recorded with its source and the engine's message, and the
// caller gets null. The check is non-fatal because gtest's fatal assertions can only be used in
// functions that return void, so tests assert on the pointer before they use it.
std::unique_ptr<Regex> compile(std::string_view source) {
  auto regex = Regex::compile(source);
  EXPECT_TRUE(regex) << source << ": " << (regex ? "" : regex.error().message);
  return regex ? std::move(regex).value() : nullptr;
}

// Gathers the patterns from three places: the literals below, the five pattern lists of each
// language profile, and the detectors' own sources. The result owns its strings, so callers may
// keep it without regard to where a pattern came from.
std::vector<std::string> all_pattern_sources() {
  std::vector<std::string> sources = {
      R"((?i)\b\w+'(m|s|re|ll|t|ve|d)\b)",
      R"((?im)^\s*(thanks|thank you|regards|best|sincerely|cheers|take care)\b)",
      R"((?m)^\s*(end|fi|done|esac)\s*$)",
      R"((?m)^\s*[\w][\w.\-/]*\s*[:=]\s*\S)",
      R"((?m)^\s*\[{1,2}[\w.\-/]+\]{1,2}\s*$)",
      R"([12]?>>?\s|\s<\s)",
      R"(</?[a-zA-Z][\w\-]*[^>]*>)",
  };
  for (const auto& p : language_profiles()) {
    for (auto s : p.file_name_regexes) sources.emplace_back(s);
    for (auto s : p.shebang_regexes) sources.emplace_back(s);
    for (const auto& w : p.strong_patterns) sources.emplace_back(w.pattern);
    for (const auto& w : p.medium_patterns) sources.emplace_back(w.pattern);
    for (auto s : p.negative_patterns) sources.emplace_back(s);
  }
  for (auto& s : detector_pattern_sources()) sources.push_back(std::move(s));
  return sources;
}

// Texts whose word characters are all ASCII, so both engines must agree on every pattern.
const std::vector<std::string> kAsciiWordCorpus = {
    "line one\r\nline two\n",
    "a\vb\fc",
    "  fi  \nSELECT * FROM t;\nend\n",
    "#include <stdio.h>\nint main(void) {\n  printf(\"hi\\n\");\n  return 0;\n}\n",
    "key = value\n[section]\n[[array.table]]\nname: x\n",
    "\xE2\x80\x94 dash \xC2\xB7 dot \xE2\x80\xA6 \xE2\x80\x9Cquoted\xE2\x80\x9D \xF0\x9F\x98\x80 emoji\xC2\xA0nbsp",
    "don't won't I'm they've",
    "$HOME ${PATH} %APPDATA% $env:USER | grep x > out 2>> err < in",
    "<div class=\"x\">hi</div>\n<!DOCTYPE html>",
    "**bold** [link](http://x) # Title\n```\ncode\n```",
    "\xE2\x80\xA8sep\xE2\x80\xA9 \xE3\x80\x80wide space\xEF\xBB\xBF",
    "fn main() -> Result<(), Box<dyn Error>> { let x: Vec<u8> = vec![]; }",
    "def f(self):\n    return 1\nif __name__ == '__main__':\n    f()\n",
    "@Component({selector: 'x'})\nexport class A implements OnInit {}\n",
    "std::vector<int> v; for (const auto& x : v) {}",
    "\n\n\n",
    "",
};

// Texts with non-ASCII word characters.
const std::vector<std::string> kUnicodeWordCorpus = {
    "Gr\xC3\xB6\xC3\x9F" "e der Stra\xC3\x9F" "e ist 5 m.",
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 is",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAEtest\xE3\x80\x81import x\xE3\x80\x82",
    "na\xC3\xAFve caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9 don't",
    "def gr\xC3\xB6\xC3\x9F" "e(x):\n    return x\n",
    "\xD9\xA3\xD9\xA4\xD9\xA5 digits 123",
    "\xC5\xBF" "elect \xE2\x84\xAA" "elvin",
    "[paket]\nname = \"gr\xC3\xB6\xC3\x9F" "e\"\n# Kommentar \xC3\xBC" "ber Gr\xC3\xB6\xC3\x9F" "en\n",
    "$f\xC3\xA4rbe: #333;\n.b\xC3\xBCtton {\n  color: $f\xC3\xA4rbe;\n}\n",
    "<st\xC3\xBC" "ck xmlns=\"urn:x\"><!-- \xC3\xA9t\xC3\xA9 -->\n<te\xC3\xAFl/></st\xC3\xBC" "ck>",
    "SELECT gr\xC3\xB6\xC3\x9F" "e, name FROM st\xC3\xA4" "dte WHERE l\xC3\xA4nge > 3;",
    "Du bist ein Assistent. \xC3\x9C" "bersetze {{text}} ins Deutsche.\nUser: Hallo\n",
    "{\"n\xC3\xA4me\": \"\xCE\xB1\xCE\xB2\"}\n{\"n\xC3\xA4me\": 2}",
};

// Compares the matches themselves, not just their number, because two engines can find equally
// many matches at different places.
TEST(RegexDifferential, EnginesAgreeOnTextsWithAsciiWordCharacters) {
  for (const std::string& source : all_pattern_sources()) {
    auto regex = compile(source);
    ASSERT_TRUE(regex);
    for (const std::string& text : kAsciiWordCorpus) {
      // Guards the corpus rather than the engines: a text with a letter such as é added to this
      // list stops the test here, before a pattern gets blamed for a difference.
      ASSERT_FALSE(has_non_ascii_word_char(text));
      const auto re2 = regex->find_all({text, false, Engine::re2});
      const auto pcre2 = regex->find_all({text, false, Engine::pcre2});
      // Fatal on purpose, since the loop below uses one index for both lists and would read past
      // the end of the shorter one.
      ASSERT_EQ(re2.size(), pcre2.size()) << source << " on " << text;
      for (std::size_t i = 0; i < re2.size(); ++i) {
        EXPECT_EQ(re2[i].begin, pcre2[i].begin) << source << " on " << text;
        EXPECT_EQ(re2[i].end, pcre2[i].end) << source << " on " << text;
      }
    }
  }
}

TEST(RegexDifferential, EnginesAgreeOnUnicodeTextsWherePatternsIgnoreWordCharacters) {
  for (const std::string& source : all_pattern_sources()) {
    auto regex = compile(source);
    ASSERT_TRUE(regex);
    // RE2's own \w and \b know ASCII only, so a pattern that leans on word characters can count
    // differently on these texts. Such patterns are left out here; the tests with fixed counts
    // cover the Unicode meaning of \w and \b.
    if (regex->translated().word_sensitive) continue;
    for (const std::string& text : kUnicodeWordCorpus) {
      EXPECT_EQ(regex->count({text, true, Engine::re2}), regex->count({text, true, Engine::pcre2}))
          << source << " on " << text;
    }
  }
}

// Position in `members` is the pattern's number in the set, so the order strong, medium, negative
// has to be the one in which the profile's set was built. With two strong patterns and one medium,
// number 2 is the medium one and number 3 the first negative. Pushing them in another order would
// make the comparison fail though the scan is right.
TEST(RegexDifferential, SetScanAgreesWithSinglePatterns) {
  std::vector<std::string> corpus = kAsciiWordCorpus;
  corpus.insert(corpus.end(), kUnicodeWordCorpus.begin(), kUnicodeWordCorpus.end());
  for (const auto& profile : compiled_profiles()) {
    std::vector<const Regex*> members;
    for (const auto& c : profile.strong) members.push_back(c.regex.get());
    for (const auto& c : profile.medium) members.push_back(c.regex.get());
    for (const auto& r : profile.negative) members.push_back(r.get());
    for (const std::string& text : corpus) {
      std::vector<int> single;
      for (std::size_t i = 0; i < members.size(); ++i) {
        // PCRE2 is named outright to serve as the reference. Indexes are collected in ascending
        // order, and since whole vectors are compared, the set scan has to report its matches in
        // that order too.
        if (members[i]->is_match({text, false, Engine::pcre2})) single.push_back(static_cast<int>(i));
      }
      EXPECT_EQ(profile.all_patterns.matching(Subject::of(text)), single) << profile.id << " on " << text;
    }
  }
}

// Does for the detectors' patterns what the previous test does for the profiles, with a set built
// on the spot. `compiled` owns the regexes while `members` holds plain pointers to them; it is
// declared before the set and therefore destroyed after it.
TEST(RegexDifferential, SetScanAgreesWithSinglePatternsOnDetectorPatterns) {
  std::vector<std::string> corpus = kAsciiWordCorpus;
  corpus.insert(corpus.end(), kUnicodeWordCorpus.begin(), kUnicodeWordCorpus.end());
  std::vector<std::unique_ptr<Regex>> compiled;
  for (const std::string& source : detector_pattern_sources()) compiled.push_back(compile(source));
  std::vector<const Regex*> members;
  for (const auto& r : compiled) members.push_back(r.get());
  const RegexSet set(members);
  for (const std::string& text : corpus) {
    std::vector<int> single;
    for (std::size_t i = 0; i < members.size(); ++i) {
      // No engine is forced here: the single match and the set scan both get the subject that
      // Subject::of makes from the text.
      if (members[i]->is_match(Subject::of(text))) single.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(set.matching(Subject::of(text)), single) << text;
  }
}

// Walks the code points above ASCII and tests one direction: what is_word_char accepts, the
// relaxed form must accept. The reverse is not required, so extra characters in the filter do not
// fail this test.
TEST(RegexDifferential, RelaxedFilterCoversEveryUnicodeWordCharacter) {
  // The RE2 filter widens \w to whole categories; it must never miss a word character.
  const auto superset = compile(R"(\A\w\z)");
  ASSERT_TRUE(superset);
  re2::RE2 relaxed(superset->translated().relaxed);
  ASSERT_TRUE(relaxed.ok());
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form, so there is nothing to feed to RE2 for them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (!is_word_char(c)) continue;
    std::string utf8;
    if (c < 0x800) {
      // Encodes by hand in two bytes: for U+00E9 the upper bits are 3 and the lower six are 0x29,
      // which gives C3 A9. The branches below do the same with three and four bytes.
      utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    // Fatal, so a hole in the filter reports its first code point instead of thousands. The cast
    // makes that print as a hex number, as a char32_t has no usable stream output of its own.
    ASSERT_TRUE(re2::RE2::FullMatch(utf8, relaxed)) << std::hex << static_cast<unsigned>(c);
  }
}

// `count` is the number of matches that do not overlap, found from left to right over the whole
// text.
struct UnicodeCase {
  std::string_view pattern;
  std::string text;
  std::size_t count;
};

// Many literals are split after an escape because a following a to f would be taken as a further
// hex digit. A row to trace: "(?m)^x$" on three lines counts 2, since the middle line ends in "\r"
// and that stands between x and the line feed. "(?x)[a b]+" on "ab ab" counts 2 because the class
// has lost its space and cannot bridge the gap.
TEST(Regex, UnicodeMeaningOfWordSpaceAndDigitClasses) {
  const UnicodeCase cases[] = {
      {R"(\bis\b)", "\xC3\xA9is", 0},                // é is a word character
      {R"(\bis\b)", "\xE2\x80\x94is\xE2\x80\x94", 1},  // an em dash is not
      {R"(\w+)", "stra\xC3\x9F" "e caf\xC3\xA9", 2},
      {R"(\w+)", "a\xE2\x80\x8D" "b", 1},            // zero-width joiner joins
      {R"(\w+)", "\xE2\x92\xB6\xE2\x92\xB7", 1},      // circled letters are Alphabetic
      {R"(\Bb)", "\xC3\xA9" "b", 1},
      {R"(\W)", "\xC3\xA9!", 1},
      {R"(\d)", "\xD9\xA3 7", 2},
      {R"(\s)", "a\vb\xC2\xA0" "c\xE3\x80\x80" "d\xEF\xBB\xBF", 3},  // not U+FEFF
      {R"(\S+)", "\xC2\xA0x\xC2\xA0", 1},
      {R"((?i)kelvin)", "\xE2\x84\xAA" "elvin", 1},
      {R"((?i)select)", "\xC5\xBF" "elect", 1},
      {R"((?i)\b(I|you)\b)", "\xC3\xA9I you", 1},
      {R"((?m)^x$)", "x\nx\r\nx", 2},  // "$" stops at "\n" only
      {R"(x$)", "x\n", 0},               // without (?m) "$" is the very end
      {R"(\[.+?\]\(.+?\))", "[a](b) [c](d)", 2},
      {"(?x) a \\  b # comment\n c", "a bc", 1},
      {"(?x)[a b]+", "ab ab", 2},  // free spacing drops spaces inside classes too
      {"(?x)\\#x", "#x", 1},
      {"a(?x: b )c", "abc", 1},
  };
  for (const auto& c : cases) {
    auto regex = compile(c.pattern);
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->count(Subject::of(c.text)), c.count) << c.pattern << " on " << c.text;
  }
}

// RE2 reads \v as the vertical tab alone and has no \h; PCRE2 reads both as white space classes.
TEST(Regex, HorizontalAndVerticalSpaceMeanTheSameOnBothEngines) {
  // The first row counts line feed, vertical tab, carriage return, U+0085 and U+2028, which makes
  // 5. In the last row the blank belongs to the class and the line feed does not, so "x x" is a
  // single match.
  const UnicodeCase cases[] = {
      {R"(\v)", "a\nb\vc\rd\xC2\x85" "e\xE2\x80\xA8", 5},
      {R"(\V+)", "ab\ncd", 2},
      {R"([\v])", "\n\f", 2},
      {R"(\h)", "a b\tc\xC2\xA0" "d\xE3\x80\x80" "e\n", 4},
      {R"(\H+)", "a b", 2},
      {R"([x\h]+)", "x x\ny", 1},
  };
  for (const auto& c : cases) {
    auto regex = compile(c.pattern);
    ASSERT_TRUE(regex) << c.pattern;
    for (Engine engine : {Engine::re2, Engine::pcre2}) {
      // Both engines are named in turn, because a translation error on the RE2 side would go
      // unseen if the choice were left to Subject::of.
      EXPECT_EQ(regex->count({c.text, true, engine}), c.count) << c.pattern << " on " << c.text;
    }
  }
}

// In "baab" the search finds an empty match at 0, then "aa" from 1 to 3. The empty match possible
// at 3 touches the end of the previous one and is dropped, and the search goes on to the empty
// match at 4, the end of the text.
TEST(Regex, FindAllSkipsEmptyMatchAtPreviousEnd) {
  auto regex = compile("a*");
  ASSERT_TRUE(regex);
  const auto matches = regex->find_all(Subject::of("baab"));
  // "", "aa", "" at the end; no empty match right after "aa".
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[1].begin, 1u);
  EXPECT_EQ(matches[1].end, 3u);
  EXPECT_EQ(matches[2].begin, 4u);
}

// Group 1 is the default and another number can be asked for. The name "größe" has to come back
// whole, which needs the Unicode meaning of \w, and a text without a match gives no value rather
// than an empty string.
TEST(Regex, FirstGroup) {
  auto regex = compile(R"((\w+)=(\d+))");
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->first_group(Subject::of("x; gr\xC3\xB6\xC3\x9F" "e=42")), "gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(regex->first_group(Subject::of("size=42"), 2), "42");
  EXPECT_EQ(regex->first_group(Subject::of("none")), std::nullopt);
}

// Small copies of the shapes that detector patterns use. " FROM x" counts 0 because "^" without
// (?m) holds at the very start of the text alone, and a blank stands there. The comment pattern
// counts 2 since its lazy body stops at the first closing mark instead of running on to the last.
TEST(Regex, ConstructsOfTheDetectorPatterns) {
  const UnicodeCase cases[] = {
      {R"(^(?i)(FROM|ARG)\s)", "from x", 1},        // a flag after the anchor
      {R"(^(?i)(FROM|ARG)\s)", " FROM x", 0},
      {R"(<!--(?s:.)*?-->\s*)", "<!-- a\nb --> <!-- c -->x", 2},  // [\s\S] is written (?s:.)
      {R"([\w$][\w\s$.\-]*)", "gr\xC3\xB6\xC3\x9F" "e wert", 1},
      {R"([^h\s]+)", "ab\xC2\xA0" "cd", 2},        // \s inside a negated class is Unicode
      {R"([^\w]+)", "\xC3\xA9!?\xC3\xA9", 1},
      {R"([\d.]+)", "\xD9\xA3.\xD9\xA4", 1},
      {"(?x)\n  \\#\\{[^}]+\\} # interpolation\n  ", "a #{b} c", 1},
  };
  for (const auto& c : cases) {
    auto regex = compile(c.pattern);
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->count(Subject::of(c.text)), c.count) << c.pattern << " on " << c.text;
    // Repeated with PCRE2 named, so that the fixed count holds for that engine and not merely for
    // the one picked from the text.
    EXPECT_EQ(regex->count({c.text, true, Engine::pcre2}), c.count) << c.pattern << " on " << c.text;
  }
}

// Widening \w to whole categories is harmless in a plain class but narrows a negated one: [^\w]
// would then refuse characters that are no word characters, and the filter would lose true
// matches. Both symbols tested here are such characters, so the relaxed form has to let them
// through.
TEST(Regex, RelaxedFormOfANegatedWordClassStillCoversTheExactMatches) {
  auto regex = compile(R"([^\w]x)");
  ASSERT_TRUE(regex);
  re2::RE2 relaxed(regex->translated().relaxed);
  ASSERT_TRUE(relaxed.ok());
  // U+00D7 (multiplication sign) is no word character but sits inside the letter ranges' neighbourhood.
  EXPECT_TRUE(regex->is_match({"\xC3\x97x", true, Engine::pcre2}));
  EXPECT_TRUE(re2::RE2::PartialMatch("\xC3\x97x", relaxed));
  EXPECT_TRUE(re2::RE2::PartialMatch("\xE2\x84\xA2x", relaxed));  // a symbol of category So
}

TEST(Regex, EveryDetectorPatternCompilesInBothEngines) {
  const auto sources = detector_pattern_sources();
  // A lower bound for the list. Without it an empty list would pass, because the loop below would
  // have nothing to check.
  EXPECT_GE(sources.size(), 150u);
  for (const std::string& source : sources) {
    auto regex = Regex::compile(source);
    EXPECT_TRUE(regex) << source << ": " << (regex ? "" : regex.error().message);
  }
}

// PCRE2 would take the second pattern, yet compile() refuses it since both engines must be able to
// express a pattern. New patterns need another spelling, such as (?s:.) for a class that means any
// character.
TEST(Regex, BadPatternsReportTheEngineError) {
  EXPECT_FALSE(Regex::compile("(unclosed"));
  EXPECT_FALSE(Regex::compile(R"([\S])"));  // cannot be spelled exactly for RE2
}

// An identifier starts at the first ASCII letter or underscore, so "9abc" yields "abc" and "a-b"
// yields two entries. Later characters may be other letters, as in the Greek word after x. The
// size of 8 at the end rules out extra entries such as "9abc" or a tail like "bc".
TEST(IdentifierSet, LeftmostMatchesLowerCasedFully) {
  const auto ids = identifier_set("9abc x1 _y NSString \xC3\xA9z x\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 a-b");
  EXPECT_TRUE(ids.contains("abc"));
  EXPECT_TRUE(ids.contains("x1"));
  EXPECT_TRUE(ids.contains("_y"));
  EXPECT_TRUE(ids.contains("nsstring"));
  EXPECT_TRUE(ids.contains("z"));  // é cannot start an identifier
  EXPECT_TRUE(ids.contains("x\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"));  // final sigma
  EXPECT_TRUE(ids.contains("a"));
  EXPECT_TRUE(ids.contains("b"));
  EXPECT_EQ(ids.size(), 8u);
}

}  // namespace
}  // namespace tw::langdetect
