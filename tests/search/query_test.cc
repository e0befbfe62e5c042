/*
 * Checks how search text turns into terms, a glob flag and trimmed copies, and which places a
 * filter mode selects. A table runs through analyze_search_query for the terms and the flag; the
 * other tests look at the remaining fields and at scope_for_filter_mode.
 */
#include "search/query.h"

#include <gtest/gtest.h>

namespace tw::search {
namespace {

using Terms = std::vector<std::string>;

struct QueryCase {
  const char* text;
  SearchOptions options;
  Terms terms;
  bool is_glob;
};

TEST(AnalyzeSearchQuery, ModesAndTerms) {
  // Plain text is split on whitespace, U+00A0 included, and lower-cased unless case counts. A glob
  // stays one term in its own case, and regex text is not split or taken for a glob. A lone "["
  // makes no glob, while "]x[" does, since the order of the brackets is not looked at.
  const QueryCase cases[] = {
      {"   ", {}, {}, false},
      {"\u00A0\t\n", {}, {}, false},
      {"Foo  BAR", {}, {"foo", "bar"}, false},
      {"Foo  BAR", {.case_sensitive = true}, {"Foo", "BAR"}, false},
      {"md md", {}, {"md", "md"}, false},
      {"foo bar", {.use_regex = true}, {"foo bar"}, false},
      {"*.MD", {}, {"*.MD"}, true},
      {"a?c", {}, {"a?c"}, true},
      {"a[b", {}, {"a[b"}, false},
      {"]x[", {}, {"]x["}, true},
      {"}{", {}, {"}{"}, true},
      {"*.md", {.use_regex = true}, {"*.md"}, false},
      {"  ÄRGER  ", {}, {"ärger"}, false},
  };
  for (const auto& c : cases) {
    SearchQuery q = analyze_search_query(c.text, c.options);
    EXPECT_EQ(q.terms, c.terms) << c.text;
    EXPECT_EQ(q.is_glob, c.is_glob) << c.text;
  }
}

TEST(AnalyzeSearchQuery, KeepsRawAndNormalizedApart) {
  // Only the outer spaces go: the two inner ones stay in raw and normalized alike.
  SearchQuery q = analyze_search_query("  Foo  BAR ", {.whole_word = true});
  EXPECT_EQ(q.raw, "Foo  BAR");
  EXPECT_EQ(q.normalized, "foo  bar");
  EXPECT_TRUE(q.whole_word);
  EXPECT_FALSE(q.case_sensitive);
  EXPECT_EQ(analyze_search_query("Foo", {.case_sensitive = true}).normalized, "Foo");
}

TEST(ScopeForFilterMode, OnlyTheExactNamesSelectPlaces) {
  EXPECT_TRUE(scope_for_filter_mode("unified").notes_folder && scope_for_filter_mode("unified").local_files);
  EXPECT_TRUE(scope_for_filter_mode("vellums").notes_folder);
  EXPECT_FALSE(scope_for_filter_mode("vellums").local_files);
  EXPECT_FALSE(scope_for_filter_mode("local").notes_folder);
  EXPECT_TRUE(scope_for_filter_mode("local").local_files);
  for (const char* other : {"Local", "", "all"}) {
    EXPECT_FALSE(scope_for_filter_mode(other).notes_folder || scope_for_filter_mode(other).local_files) << other;
  }
}

}  // namespace
}  // namespace tw::search
