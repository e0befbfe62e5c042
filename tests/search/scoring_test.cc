/*
 * Pins the arithmetic and order of search ranking: name, content and recency scores, their
 * weighted total, the sort and the cut at a limit, with globs, score output and limits beside
 * them. Tests build candidates by hand with named() and queries with query_of(), and most scoring
 * goes through a RankingContext that carries the query, the candidate count and the average
 * document length. Where the total depends on the time, fixed_now stands in for the clock, so the
 * expected numbers do not drift.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "search/glob.h"
#include "search/scoring.h"
#include "search/commands/search_commands.h"
#include "search/sidebar_search.h"

namespace tw::search {
namespace {

// 24 * 60 * 60 * 1000: the times in these tests are in milliseconds.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;
std::int64_t fixed_now() { return kNow; }

SearchCandidate named(const std::string& file_name, const std::string& path) {
  SearchCandidate c;
  c.file_name = file_name;
  c.path = path;
  c.source = "vellums";
  return c;
}

SearchQuery query_of(const std::string& text, SearchOptions options = {}) { return analyze_search_query(text, options); }

TEST(FilenameScore, FollowsTheBonusesOfEachQueryMode) {
  struct Case {
    std::string query;
    SearchOptions options;
    std::string name;
    std::string path;
    float expected;
  };
  // A position bonus shrinks with the byte offset: "md" starts at byte 2 of "a.md" and earns 0.5 /
  // 3, and "notes" at byte 1 of its path earns 0.25 / 2. A regex or glob gives fixed points
  // instead: "^rep" fits the name but not the path, which starts with "/", and gets 4, while a
  // pattern that fits both gets 6. Patterns that do not compile score 0 even when the name
  // contains their text, as "(.md" does.
  const std::vector<Case> cases = {
      {"report", {}, "report.md", "/notes/report.md", 21.4f},          // stem, prefix, query at 0, term, all terms
      {"report.md", {}, "report.md", "/notes/report.md", 22.4f},       // exact name instead of stem
      {"report", {}, "my-report.md", "/notes/my-report.md", 8.275f},   // found at byte 3
      {"notes", {}, "a.md", "/notes/a.md", 1.4f + 0.25f / 2.0f},       // a term found only in the path
      {"md md", {}, "a.md", "/n/a.md", 2 * (2.4f + 0.5f / 3.0f) + 1.5f},  // a repeated term counts twice
      {"port", {.whole_word = true}, "report.md", "/notes/report.md", 0.0f},
      {"REPORT", {.case_sensitive = true}, "report.md", "/notes/report.md", 0.0f},
      {"*.md", {}, "a.md", "C:\\notes\\a.md", 6.0f},                   // name and path, "\" a separator
      {"*.MD", {.case_sensitive = true}, "a.md", "/n/a.md", 0.0f},
      {"[z-a]*", {}, "a.md", "/n/a.md", 0.0f},                         // a glob that does not compile
      {"^rep", {.use_regex = true}, "report.md", "/notes/report.md", 4.0f},
      {"port", {.whole_word = true, .use_regex = true}, "re port.md", "/n/re port.md", 6.0f},
      {"(", {.use_regex = true}, "(.md", "/n/(.md", 0.0f},
  };
  // The scores are sums of floats, so the comparison allows a few units in the last place.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(filename_score(named(c.name, c.path), query_of(c.query, c.options)), c.expected)
        << c.query << " on " << c.path;
  }
}

TEST(ContentScore, IsBm25OverTheWholeCandidateSet) {
  SearchQuery query = query_of("alpha");
  SearchCandidate c = named("x.txt", "/n/x.txt");
  c.document_length = 1000;
  c.term_counts = {{"alpha", 3}};
  c.document_frequencies = {{"alpha", 2}};
  // The number is BM25 with k1 = 1.2 and b = 0.75. The rarity part is ln(1 + (10 - 2 + 0.5) / (2 +
  // 0.5)) = 1.4816. The frequency part is 3 * 2.2 / (3 + 1.2 * (0.25 + 0.75 * 1000 / 500)) =
  // 1.2941. Their product is 1.91737.
  EXPECT_NEAR(content_score(c, RankingContext{query, 10, 500}), 1.91737f, 1e-5);
  // An empty candidate set scores 0 instead of carrying a negative or undefined logarithm into the
  // total.
  EXPECT_EQ(content_score(c, RankingContext{query, 0, 500}), 0.0f);
  c.term_counts = {{"beta", 3}};
  EXPECT_EQ(content_score(c, RankingContext{query, 10, 500}), 0.0f);
  // A frequency above the candidate count weighs nothing rather than less than nothing.
  c.term_counts = {{"alpha", 3}};
  // With 50 documents out of 10 the logarithm would be ln(1 - 39.5 / 50.5), about -1.5, so it has
  // to be held at 0.
  c.document_frequencies = {{"alpha", 50}};
  EXPECT_EQ(content_score(c, RankingContext{query, 10, 500}), 0.0f);
  // A repeated term adds its BM25 term twice.
  c.document_frequencies = {{"alpha", 2}};
  EXPECT_NEAR(content_score(c, RankingContext{query_of("alpha alpha"), 10, 500}), 2 * 1.91737f, 1e-5);
}

TEST(RecencyScores, HalveAfterAWeekOnDiskAndADayThroughTheProgram) {
  // One half-life gives 0.5. A time one day ahead is held at 1, where plain halving would give
  // 2^(1/7), about 1.10. A file with no recorded use scores 0, not the 1 of a file used just now.
  EXPECT_FLOAT_EQ(freshness_score(kNow - 7 * kDay, kNow), 0.5f);
  EXPECT_FLOAT_EQ(usage_score(kNow - kDay, kNow), 0.5f);
  EXPECT_FLOAT_EQ(freshness_score(kNow + kDay, kNow), 1.0f);  // the future counts as now
  EXPECT_EQ(usage_score(std::nullopt, kNow), 0.0f);
}

TEST(ScoreSearchCandidate, WeighsTheScoresAndDropsFilesThatMatchNothing) {
  SearchQuery query = query_of("report");
  SearchCandidates candidates;
  SearchCandidate hit = named("report.md", "/notes/report.md");
  hit.file_modified_disk_at = kNow - 7 * kDay;
  hit.file_modified_app_at = kNow - kDay;
  hit.kept_lines = {{2, "  the report is due  "}, {std::nullopt, "no number"}};
  candidates.emplace("/notes/report.md", hit);
  // Neither the name nor the path contains "report" and there are no term counts, so this
  // candidate has to vanish from the results, not appear with a total of 0.
  candidates.emplace("/notes/other.md", named("other.md", "/notes/other.md"));
  RankingContext context{query, candidates.size(), average_document_length(candidates), fixed_now};

  std::vector<SearchResult> results = score_all_candidates(candidates, context);
  ASSERT_EQ(results.size(), 1u);
  const SearchResult& r = results[0];
  // 1.6 * 21.4 = 34.24 for the name, then 0.075 for a week on disk and 0.05 for a day in the
  // program, 34.365 in all. The content score adds nothing because the candidate has no term
  // counts.
  EXPECT_FLOAT_EQ(r.final_score, 1.6f * 21.4f + 0.15f * 0.5f + 0.1f * 0.5f);
  ASSERT_EQ(r.matched_lines.size(), 1u);  // the line without a number gives nothing
  EXPECT_EQ(r.matched_lines[0].line_number, 2u);
  EXPECT_EQ(r.filename_fragments.front(), (HighlightFragment{"report", true}));
}

TEST(SortSearchResults, OrdersByTotalThenLowerCasedNameThenPath) {
  auto result = [](std::string name, std::string path, float score) {
    SearchResult r;
    r.file_name = std::move(name);
    r.path = std::move(path);
    r.final_score = score;
    return r;
  };
  // The 2 goes first. Among the ones, "B.md" goes last because names compare lower-cased; by bytes
  // "B" would come before "a". The two files named "a.md" tie on name as well, so "/x/" before
  // "/y/" settles them.
  std::vector<SearchResult> results = {result("B.md", "/x/B.md", 1), result("a.md", "/y/a.md", 1),
                                       result("a.md", "/x/A.md", 1), result("z.md", "/z.md", 2)};
  sort_search_results(results);
  std::vector<std::string> paths;
  for (const auto& r : results) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/z.md", "/x/A.md", "/y/a.md", "/x/B.md"}));
  // A score that cannot be compared ties, so the names decide.
  SearchResult unscored = result("c.md", "/c.md", std::numeric_limits<float>::quiet_NaN());
  // results[0] is now z.md with a total of 2. Comparing with NaN is false both ways, which counts
  // as a tie, and "c.md" comes before "z.md".
  EXPECT_TRUE(compare_search_results(unscored, results[0]));
  EXPECT_FALSE(compare_search_results(results[0], unscored));
}

// The answer keeps only the best `limit`; scores tied at the cut are still decided by name and path.
TEST(RankSearchCandidates, TakesTheFirstOfTheWholeOrderingAtEveryLimit) {
  SearchQuery query = query_of("plan");
  SearchCandidates candidates;
  int n = 0;
  for (const char* name : {"plan.md", "Plan.md", "plan-b.md", "a-plan.md", "z-plan.md", "PLAN.md", "b-plan.md"}) {
    for (const char* folder : {"/x/", "/y/", "/X/"}) {
      SearchCandidate c = named(name, std::string(folder) + name);
      // Three folders per name make n % 3 follow the folder: "/x/" files are new, "/y/" files a
      // day old and "/X/" files two days old. Names that differ only in case then tie within a
      // folder, so the path has to decide.
      c.file_modified_disk_at = kNow - (n++ % 3) * kDay;  // some totals tie, some do not
      candidates.emplace(c.path, c);
    }
  }
  RankingContext context{query, candidates.size(), average_document_length(candidates), fixed_now};
  // Scoring everything and sorting it in full is the reference that each limited answer must be a
  // prefix of.
  std::vector<SearchResult> all = score_all_candidates(candidates, context);
  sort_search_results(all);
  // All 21 candidates contain "plan", so the limits fall below, on and above the count; a limit of
  // 50 returns 21.
  for (std::size_t limit : {1u, 2u, 3u, 5u, 8u, 20u, 21u, 50u}) {
    std::vector<SearchResult> ranked = rank_search_candidates(candidates, context, limit);
    ASSERT_EQ(ranked.size(), std::min(limit, all.size())) << limit;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      EXPECT_EQ(ranked[i].path, all[i].path) << "limit " << limit << ", place " << i;
      EXPECT_EQ(ranked[i].final_score, all[i].final_score);
      // Fragments are compared too, so a shortcut that ranks first and builds the highlights later
      // must still fill them in.
      EXPECT_EQ(ranked[i].filename_fragments, all[i].filename_fragments);
    }
  }
}

TEST(Glob, MatchesWholeNamesWithClassesAndAlternatives) {
  struct Case {
    std::string glob;
    std::string subject;
    bool matches;
  };
  // Matching here ignores case and covers the whole name, so "a.md" does not fit "xa.md". "?"
  // takes one character, not one byte: "ä" is two bytes in UTF-8. "/" in a glob also fits "\", "+"
  // and "(" stand for themselves, and a "]" right after "[" belongs to the class.
  const std::vector<Case> cases = {
      {"*.{md,txt}", "notes.TXT", true}, {"*.{md,txt}", "notes.csv", false}, {"?.md", "ä.md", true},
      {"?.md", "ab.md", false},          {"[ab]*", "beta", true},            {"[!ab]*", "beta", false},
      {"*/a.md", "c:\\n\\a.md", true},   {"a.md", "xa.md", false},           {"a+b(c).md", "a+b(c).md", true},
      {"[]x]", "]", true},
  };
  for (const Case& c : cases) {
    auto glob = compile_glob(c.glob, false);
    ASSERT_TRUE(glob.ok()) << c.glob << ": " << glob.error().message;
    EXPECT_EQ(glob_matches(**glob, c.subject), c.matches) << c.glob << " on " << c.subject;
  }
  EXPECT_FALSE(compile_glob("[abc", false).ok());
  EXPECT_FALSE(compile_glob("}{", false).ok());  // an alternative left open
  EXPECT_FALSE(compile_glob("[z-a]", false).ok());
}

TEST(ScoreJson, WritesTheShortestFloatDigitsAndNullForNonFinite) {
  // Widened to double, 1.6f would print as 1.600000023841858, so the digits have to be chosen for
  // a float. A whole number keeps its ".0", and values JSON cannot express become null.
  EXPECT_EQ(score_json(1.6f).dump(), "1.6");
  EXPECT_EQ(score_json(4.0f).dump(), "4.0");
  EXPECT_EQ(score_json(0.15f).dump(), "0.15");
  EXPECT_EQ(score_json(34.24f).dump(), "34.24");
  EXPECT_TRUE(score_json(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(score_json(-std::numeric_limits<float>::infinity()).is_null());
}

TEST(SearchLimits, DefaultClampAndPathsFromKeys) {
  // No limit means 80; a given one is held between 1 and 200, so 0 becomes 1 and 1000 becomes 200.
  EXPECT_EQ(effective_search_limit(std::nullopt), 80u);
  EXPECT_EQ(effective_search_limit(0), 1u);
  EXPECT_EQ(effective_search_limit(7), 7u);
  EXPECT_EQ(effective_search_limit(1000), 200u);
  EXPECT_EQ(*candidate_path_from_key("/data/notes/Report.md"), "/data/notes/Report.md");
  // Only the drive letter changes case here. A key that is not an absolute path is refused with an
  // error that names it.
  EXPECT_EQ(*candidate_path_from_key("c:/data/report.md"), "C:/data/report.md");
  EXPECT_EQ(candidate_path_from_key("notes/a.md").error().message, "Failed to resolve search result path: notes/a.md");
}

}  // namespace
}  // namespace tw::search
