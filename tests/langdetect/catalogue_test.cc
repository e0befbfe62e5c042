/*
 * Pins the built-in language table to recorded counts and positions, so that an entry lost, added
 * or moved by an edit shows up as a failed number. The tests go from the raw profiles to what is
 * derived from them: the lookup tables for names and shebangs, the compiled scoring profiles and
 * the early and late detector lists. Each test only reads this shared data, so they can run in any
 * order. A deliberate change to the catalogue has to update the numbers here too.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "langdetect/catalogue.h"
#include "langdetect/detectors.h"
#include "langdetect/file_name.h"
#include "langdetect/scoring.h"

namespace tw::langdetect {
namespace {

// The positions of "cmd" and "text" are checked because neither stands where the alphabet would
// put it. The set drops duplicates, so its size of 43 shows that no id occurs twice.
TEST(Catalogue, HoldsTheFortyThreeLanguagesInTableOrder) {
  const auto ids = language_ids();
  ASSERT_EQ(ids.size(), 43u);
  EXPECT_EQ(ids.front(), "angular");
  EXPECT_EQ(ids[33], "cmd");
  EXPECT_EQ(ids[37], "text");
  EXPECT_EQ(ids.back(), "yaml");
  EXPECT_EQ(std::set<std::string_view>(ids.begin(), ids.end()).size(), 43u);
  EXPECT_FALSE(find_language_id("auto"));
}

// Sums the entries over all profiles and compares each sum with the size of the table built from
// them. Equal numbers, such as 110 extensions on both sides, show that nothing was dropped or
// merged on the way into the lookup.
TEST(Catalogue, TranscriptionCountsMatch) {
  std::size_t extensions = 0, file_names = 0, file_name_regexes = 0, shebangs = 0;
  for (const auto& p : language_profiles()) {
    extensions += p.extensions.size();
    file_names += p.file_names.size();
    file_name_regexes += p.file_name_regexes.size();
    shebangs += p.shebang_regexes.size();
  }
  EXPECT_EQ(extensions, 110u);
  EXPECT_EQ(file_names, 30u);
  EXPECT_EQ(file_name_regexes, 2u);
  EXPECT_EQ(shebangs, 7u);
  EXPECT_EQ(extension_index().size(), 110u);
  EXPECT_EQ(file_name_index().size(), 30u);
  EXPECT_EQ(file_name_patterns().size(), 2u);
  EXPECT_EQ(shebang_patterns().size(), 7u);
}

TEST(Catalogue, VocabularyCountsPerProfile) {
  // keywords / builtins / strong / medium / negative
  const std::map<std::string_view, std::array<std::size_t, 5>> expected = {
      {"angular", {14, 14, 8, 9, 0}},     {"c", {16, 30, 11, 11, 6}},        {"clojure", {24, 28, 9, 12, 5}},
      {"cpp", {28, 26, 16, 14, 0}},       {"csharp", {50, 17, 8, 10, 4}},    {"css", {12, 12, 9, 12, 4}},
      {"csv", {0, 0, 0, 0, 0}},           {"dart", {28, 26, 10, 10, 0}},     {"dockerfile", {18, 0, 6, 8, 1}},
      {"email", {0, 0, 5, 6, 3}},         {"go", {15, 15, 15, 11, 2}},       {"html", {24, 0, 4, 4, 2}},
      {"java", {15, 16, 11, 11, 3}},      {"javascript", {13, 20, 10, 12, 3}}, {"jinja", {35, 27, 10, 9, 0}},
      {"jsonl", {0, 0, 0, 0, 0}},         {"json", {0, 0, 1, 1, 1}},         {"kotlin", {27, 27, 18, 15, 1}},
      {"markdown", {0, 0, 3, 3, 2}},      {"nginx", {30, 12, 6, 10, 2}},     {"objectivec", {22, 19, 10, 9, 3}},
      {"objectivecpp", {12, 10, 6, 4, 0}}, {"perl", {51, 17, 12, 10, 0}},    {"php", {35, 24, 8, 9, 0}},
      {"powershell", {14, 9, 6, 9, 2}},   {"prompt", {0, 0, 4, 3, 3}},       {"python", {14, 26, 14, 13, 0}},
      {"ruby", {25, 21, 15, 13, 3}},      {"rust", {26, 41, 19, 14, 5}},     {"sass", {17, 16, 4, 5, 0}},
      {"scala", {22, 28, 11, 15, 4}},     {"scss", {17, 22, 7, 8, 0}},       {"shell", {16, 16, 8, 9, 1}},
      {"cmd", {32, 33, 7, 8, 2}},         {"sql", {44, 19, 7, 10, 4}},       {"svelte", {13, 18, 12, 10, 1}},
      {"swift", {32, 27, 10, 10, 1}},     {"text", {0, 0, 0, 0, 0}},         {"toml", {0, 0, 3, 2, 1}},
      {"typescript", {9, 16, 21, 13, 3}}, {"vue", {13, 16, 10, 8, 1}},       {"xml", {0, 0, 5, 5, 1}},
      {"yaml", {0, 0, 3, 3, 2}},
  };
  ASSERT_EQ(expected.size(), 43u);
  // Keyed by priority, so two profiles sharing a number would collapse into one entry and lower
  // the count checked below. Profiles without a priority are left out.
  std::map<std::uint8_t, std::string_view> priorities;
  for (const auto& p : language_profiles()) {
    const std::array<std::size_t, 5> got = {p.keywords.size(), p.builtins.size(), p.strong_patterns.size(),
                                            p.medium_patterns.size(), p.negative_patterns.size()};
    // An id absent from the expected table makes at() throw, which fails the test instead of
    // passing over the profile.
    EXPECT_EQ(got, expected.at(p.id)) << p.id;
    EXPECT_FALSE(p.families.empty()) << p.id;
    if (p.priority) priorities[*p.priority] = p.id;
  }
  EXPECT_EQ(priorities.size(), 16u);
  EXPECT_EQ(priorities.at(4), "jsonl");
  EXPECT_EQ(priorities.at(120), "yaml");
}

// The 40 are the 43 languages less csv, jsonl and text, whose rows in the vocabulary table above
// are all zeros and so give scoring nothing to match.
TEST(Catalogue, EveryContentPatternCompilesAndFortyProfilesAreScored) {
  const auto& profiles = compiled_profiles();
  ASSERT_EQ(profiles.size(), 40u);
  for (const auto& p : profiles) {
    EXPECT_NE(p.id, "csv");
    EXPECT_NE(p.id, "jsonl");
    EXPECT_NE(p.id, "text");
  }
}

TEST(Catalogue, DetectorListsHoldOnlyBuiltDetectorsInPriorityOrder) {
  std::size_t early = 0;
  std::uint8_t last = 0;
  for (const auto& entry : early_detectors()) {
    const auto& p = *std::find_if(language_profiles().begin(), language_profiles().end(),
                                  [&](const auto& row) { return row.id == entry.id; });
    // Early detectors have a priority of at most 70. Comparing each with the one before proves the
    // list ascends, equal neighbours being allowed.
    ASSERT_TRUE(p.priority && *p.priority <= 70);
    EXPECT_GE(*p.priority, last);
    last = *p.priority;
    ++early;
  }
  // Together the two lists are as long as the full detector list, so a detector left out of both
  // would be noticed.
  EXPECT_EQ(early + late_detectors().size(), custom_detectors().size());
}

TEST(Catalogue, CanonicalIdFallsBackToText) {
  EXPECT_EQ(canonical_language_id("rust"), "rust");
  EXPECT_EQ(canonical_language_id("plaintext"), "text");
  // The answer refers to the catalogue's own text, not to the argument.
  const std::string temporary = "rust";
  // Compares addresses, not characters: the result must point into the table, where index 28 is
  // "rust", because a view of the argument would dangle once the caller's string is gone.
  EXPECT_EQ(canonical_language_id(temporary).data(), language_ids()[28].data());
}

}  // namespace
}  // namespace tw::langdetect
