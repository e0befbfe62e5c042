/*
 * Checks ignore rules at two levels: one glob against one path, then a parsed rule text against
 * paths flagged as file or folder. The second level adds what a lone glob can't express, such as
 * negation, folder-only patterns, anchoring and the order of lines. Its answer has three values,
 * so a path let back in by a rule differs from one that no rule mentions.
 */
#include "search/ignore_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::search {
namespace {

struct GlobCase {
  const char* glob;
  const char* path;
  bool matches;
};

TEST(GlobMatchesPath, GitPathGlobRules) {
  const GlobCase cases[] = {
      {"*.log", "a.log", true},
      {"*.log", "dir/a.log", false},
      {"**/*.log", "dir/sub/a.log", true},
      {"**/*.log", "a.log", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},
      {"a/**", "a/x/y", true},
      {"a/**", "a", false},
      {"a**b", "axxb", true},
      {"a**b", "a/b", false},
      {"?.md", "a.md", true},
      {"?", "/", false},
      {"[abc].md", "b.md", true},
      {"[!abc].md", "b.md", false},
      {"[^abc].md", "d.md", true},
      {"[a-c]x", "bx", true},
      {"[]]x", "]x", true},
      {"[[:digit:]]x", "7x", true},
      {"[abc", "a", false},
      {"\\*.md", "*.md", true},
      {"\\*.md", "a.md", false},
      {"Build", "build", false},
      {"a/**", "a/", true},
      {"**/b", "a/x/b", true},
      {"*/b", "a/x/b", false},
      {"a*b*c", "abxbc", true},
      {"a*b*c", "abxbcx", false},
      {"x/**/**/y", "x/y", true},
      {"**/b", "xb", false},  // "**/" skips whole folders only
      {"**/", "a", false},
      {"**/", "a/", true},
      {"[a-c", "a-c", false},
      {"\\", "\\", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_matches_path(c.glob, c.path), c.matches) << c.glob << " ~ " << c.path;
}

struct RuleCase {
  const char* path;
  bool is_dir;
  IgnoreMatch expected;
};

TEST(IgnoreRules, LastMatchingPatternDecides) {
  IgnoreRules rules = IgnoreRules::parse(
      "# comment\n"
      "\n"
      "*.log\n"
      "!keep.log\n"
      "build/\n"
      "/top.txt\n"
      "docs/*.md\n"
      "\\#hash\n"
      "\\!bang\n"
      "space\\ \n"
      "trail   \r\n");
  const RuleCase cases[] = {
      {"a.log", false, IgnoreMatch::kIgnore},
      {"deep/er/a.log", false, IgnoreMatch::kIgnore},
      {"keep.log", false, IgnoreMatch::kWhitelist},
      {"sub/keep.log", false, IgnoreMatch::kWhitelist},
      {"build", true, IgnoreMatch::kIgnore},
      {"build", false, IgnoreMatch::kNone},
      {"src/build", true, IgnoreMatch::kIgnore},
      {"top.txt", false, IgnoreMatch::kIgnore},
      {"sub/top.txt", false, IgnoreMatch::kNone},
      {"docs/a.md", false, IgnoreMatch::kIgnore},
      {"docs/x/a.md", false, IgnoreMatch::kNone},
      {"sub/docs/a.md", false, IgnoreMatch::kNone},
      {"#hash", false, IgnoreMatch::kIgnore},
      {"!bang", false, IgnoreMatch::kIgnore},
      {"space ", false, IgnoreMatch::kIgnore},
      {"trail", false, IgnoreMatch::kIgnore},
      {"comment", false, IgnoreMatch::kNone},
      {"A.LOG", false, IgnoreMatch::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(rules.match(c.path, c.is_dir), c.expected) << c.path;
}

TEST(IgnoreRules, EmptyAndCommentOnlyFilesMatchNothing) {
  EXPECT_TRUE(IgnoreRules::parse("").empty());
  // A bare slash or exclamation mark leaves no pattern behind, so such lines add no rule.
  EXPECT_TRUE(IgnoreRules::parse("# only\n\n   \n/\n!\n").empty());
}

// Backtracking over every "*" took seconds per name at 6 pairs and never ended at 20.
TEST(IgnoreRules, ManyStarsDecideALongNameAtOnce) {
  std::string line;
  // Each pair needs at least one character, so with the final x the shortest matching name has 21.
  for (int i = 0; i < 20; ++i) line += "*?";
  IgnoreRules rules = IgnoreRules::parse(line + "x\n");
  const std::string name(60, 'a');
  // The name doesn't end in x, so a matcher that retries every split among the stars would go
  // through all of them before failing.
  EXPECT_EQ(rules.match(name + ".md", false), IgnoreMatch::kNone);
  // The pattern holds no slash, so it is tested against the last component and the folder doesn't
  // matter.
  EXPECT_EQ(rules.match("notes/" + name + "x", false), IgnoreMatch::kIgnore);
  EXPECT_EQ(rules.match(std::string(19, 'a') + "x", false), IgnoreMatch::kNone);  // too short for 20 "?"
}

}  // namespace
}  // namespace tw::search
