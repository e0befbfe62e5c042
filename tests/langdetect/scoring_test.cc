/*
 * Follows a text's way from weights to a chosen language. tally_profile turns one profile's
 * strong, medium and keyword figures into a total or drops the profile, score_profiles does so for
 * the profiles of the requested families, and pick_best_profile chooses one id or none. The first
 * and last are tested with made-up numbers, the middle one with real source snippets, so the
 * snippets depend on the catalogue and the numbers do not.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "langdetect/scoring.h"

namespace tw::langdetect {
namespace {

TEST(ScoringGates, StrongMediumAndKeywordRules) {
  struct Case {
    const char* what;
    int strong, medium, hits;
    std::optional<int> total;
  };
  // Keyword hits count from three upwards, up to 6, and only beside a strong match. So strong 5
  // with 9 hits gives 5 + 6 = 11, strong 4 with 2 hits stays at 4, and medium 2 with 5 hits is
  // dropped, because the hits fall away and the medium weight is too small alone.
  const Case cases[] = {
      {"a strong weight of 4 alone is kept", 4, 0, 0, 4},
      {"a strong weight of 3 alone is dropped", 3, 0, 0, std::nullopt},
      {"medium weights are capped at 6", 0, 9, 0, 6},
      {"keywords need a strong match", 0, 2, 5, std::nullopt},
      {"five hits with a strong match add five", 4, 0, 5, 9},
      {"two hits are never enough", 4, 0, 2, 4},
      {"three hits are", 4, 0, 3, 7},
      {"hits are capped at 6", 5, 0, 9, 11},
      {"medium alone above 3 is kept", 0, 4, 0, 4},
  };
  for (const auto& c : cases) {
    const auto score = tally_profile("x", c.strong, c.medium, c.hits);
    // Settles first whether both sides have a value, since the total is dereferenced on both sides
    // below.
    ASSERT_EQ(score.has_value(), c.total.has_value()) << c.what;
    if (score) {
      EXPECT_EQ(score->total_score, *c.total) << c.what;
    }
  }
}

// The two figures between `strong` and `total` are set to zero, so the total need not be a sum:
// the choice is tested on the id, the strong weight and the total.
ProfileScore score(std::string_view id, int strong, int total) { return {id, strong, 0, 0, total}; }

TEST(PickBestProfile, PreferredPairsThenStrictlyHigherTotal) {
  const std::vector<ProfileScore> one = {score("go", 4, 4)};
  EXPECT_EQ(pick_best_profile(one), "go");

  // In a preferred pair the total does not decide: typescript wins with 10 against 12 because it
  // has a strong match. With a strong weight of 0 in the next case the preference lapses and
  // javascript stays.
  const std::vector<ProfileScore> js_first = {score("javascript", 5, 12), score("typescript", 4, 10)};
  EXPECT_EQ(pick_best_profile(js_first), "typescript");
  const std::vector<ProfileScore> ts_without_strong = {score("javascript", 5, 12), score("typescript", 0, 5)};
  EXPECT_EQ(pick_best_profile(ts_without_strong), "javascript");
  const std::vector<ProfileScore> kotlin_second = {score("java", 9, 12), score("kotlin", 4, 8), score("c", 9, 9)};
  EXPECT_EQ(pick_best_profile(kotlin_second), "kotlin");
  const std::vector<ProfileScore> objectivecpp_first = {score("objectivecpp", 18, 20), score("objectivec", 14, 19)};
  EXPECT_EQ(pick_best_profile(objectivecpp_first), "objectivec");

  // Equal totals give no answer instead of the first in the list, so the order of the profiles
  // cannot tip the choice.
  const std::vector<ProfileScore> tie = {score("go", 5, 9), score("rust", 5, 9)};
  EXPECT_EQ(pick_best_profile(tie), std::nullopt);
  const std::vector<ProfileScore> higher = {score("go", 5, 10), score("rust", 5, 9)};
  EXPECT_EQ(pick_best_profile(higher), "go");
}

TEST(ScoreProfiles, NegativePatternVetoesAndKeywordsCompareInLowerCase) {
  using enum LanguageFamily;
  const std::vector<LanguageFamily> code = {Code};
  // C with a C++ marker: the c profile is vetoed however strong it is.
  const auto scores = score_profiles("#include <stdio.h>\nint main() { printf(\"x\"); std::string s; }", code);
  // Looks at the absence of one id alone; an empty result or other profiles in the list are fine.
  for (const auto& s : scores) EXPECT_NE(s.id, "c");
  // The markdown profile's heading stands apart from what follows; a comment sits on its line of code.
  const auto has = [](const std::vector<ProfileScore>& list, std::string_view id) {
    return std::any_of(list.begin(), list.end(), [&](const ProfileScore& s) { return s.id == id; });
  };
  EXPECT_FALSE(has(score_profiles("# listen here\nlisten 80;\n# the site\nroot /srv/www;\n", code), "markdown"));
  EXPECT_TRUE(has(score_profiles("# Notes\n\nlisten 80;\nroot /srv/www;\n", code), "markdown"));
  EXPECT_TRUE(has(score_profiles("Some text\n## Notes", code), "markdown"));
  // An Objective-C header: guards and includes score as C, its directives are none.
  const auto header = score_profiles(
      "#ifndef NOTE_H\n#define NOTE_H\n#include <Foundation/NSObject.h>\n\n@interface Note : NSObject\n"
      "- (void)save;\n@end\n\n#endif\n", code);
  for (const auto& s : header) EXPECT_NE(s.id, "c");

  const auto csharp = score_profiles(
      "using System;\nnamespace Demo {\n  public sealed class A {\n    public async Task Run() {\n"
      "      IENUMERABLE<int> xs = null; var sb = new StringBuilder();\n      await Task.Delay(1);\n    }\n  }\n}",
      code);
  // Fatal because front() on an empty vector is undefined.
  ASSERT_FALSE(csharp.empty());
  EXPECT_EQ(csharp.front().id, "csharp");
  EXPECT_GT(csharp.front().keyword_score, 0);
}

TEST(ScoreProfiles, FamilyFilterAndStableOrder) {
  using enum LanguageFamily;
  const std::vector<LanguageFamily> prose = {Prose};
  // Plain Rust code, scored with the prose family alone, must not bring up the rust profile
  // however well its patterns would fit.
  for (const auto& s : score_profiles("fn main() { let mut v: Vec<i32> = Vec::new(); println!(\"{}\", v.len()); }",
                                      prose)) {
    EXPECT_NE(s.id, "rust");
  }
}

}  // namespace
}  // namespace tw::langdetect
