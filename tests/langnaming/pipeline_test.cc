/*
 * Drives naming from content and hint to finished file name, then checks the stages on their own.
 * A hint, or detection when it is empty or "auto", picks a registry row; that row's namer sees a
 * bounded prefix of the content and yields raw names, the best usable one becomes the stem, and a
 * dated default stem stands in when there is none. Each table row carries a description that is
 * printed on failure. The registry tests tie language ids to namers, so adding a language means
 * updating them too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "langnaming/naming.h"
#include "langnaming/languages/code.h"
#include "langnaming/registry.h"
#include "langnaming/languages/server_config.h"
#include "langnaming/languages/style_template.h"
#include "langnaming/markup.h"
#include "langnaming/prose.h"
#include "langnaming/shared.h"
#include "langnaming/sql.h"
#include "langnaming/structured.h"

namespace tw::langnaming {
namespace {

constexpr std::int64_t kMarch7At0905 = 1'772'874'300'000;  // 2026-03-07 09:05:00 UTC
// Passed wherever a case may fall back to the dated stem, so that vellum-07-mar-2026-0905 comes
// out on each run whatever the real time.
const UnixMillisClock kFixedClock = [] { return kMarch7At0905; };

// Its result tells which namer ran: the Swift namer takes the struct and gives weather-app, while
// the text namer gives app.
const std::string kSwiftApp =
    "import SwiftUI\n\n@main\nstruct WeatherApp: App {\n    var body: some Scene {\n"
    "        WindowGroup { ContentView() }\n    }\n}\n";
// The class line also fits a Dart class declaration, so a dart hint still finds a name here and
// only the extension shows which row was used.
const std::string kPythonClass = "class WeatherApp:\n    def __init__(self):\n        self.x = 1\n\n"
                                 "    def run(self):\n        print(self.x)\n";

// std::get throws std::bad_variant_access if the row holds a FunctionNamer, so call this only for
// languages named by patterns. The reference points into the registry row, not to a copy.
const PatternNamer& patterns_of(std::string_view language) {
  return std::get<PatternNamer>(namer_for_language(language).namer);
}

// The language reported and the row used can differ: with hint "AUTO" the result keeps "AUTO" as
// its language, while the namer and the txt extension come from the fallback entry.
TEST(Pipeline, HintDecidesLanguageNamerAndExtension) {
  struct Case {
    const char* what;
    std::string content;
    std::string hint;
    std::string filename;
    std::string language;
  };
  // In the json row name_json finds no name in Swift source, so the stem is the dated default, yet
  // the extension and language still follow the hint.
  const Case cases[] = {
      {"worked example", kSwiftApp, "swift", "weather-app.swift", "swift"},
      {"empty hint detects", kSwiftApp, "", "weather-app.swift", "swift"},
      {"auto detects", kSwiftApp, "auto", "weather-app.swift", "swift"},
      {"AUTO is a language id without a row: the text namer", kSwiftApp, "AUTO", "app.txt", "AUTO"},
      {"Auto likewise", kSwiftApp, "Auto", "app.txt", "Auto"},
      {"ids compare case-sensitively", kSwiftApp, "Swift", "app.txt", "Swift"},
      {"a given hint keeps its namer on other content", kPythonClass, "dart", "weather-app.dart", "dart"},
      {"detected Python is named by its class", kPythonClass, "auto", "weather-app.py", "python"},
      {"a language without its namer gets the default stem", kSwiftApp, "json", "vellum-07-mar-2026-0905.json",
       "json"},
      {"detection that finds nothing", "", "auto", "vellum-07-mar-2026-0905.txt", "text"},
      {"white space only", " \n\t ", "", "vellum-07-mar-2026-0905.txt", "text"},
  };
  for (const Case& c : cases) {
    SuggestedName name = suggest_file_name(c.content, c.hint, kFixedClock);
    EXPECT_EQ(name.filename, c.filename) << c.what;
    EXPECT_EQ(name.language, c.language) << c.what;
  }
}

TEST(Pipeline, NamersSeeTheFirstFiveThousandBytesCutOnACharacterBoundary) {
  // The a's fill offsets 0 to 4,998, so a plain cut at 5,000 would keep one byte of the euro sign.
  // The whole character is dropped instead, leaving 4,999 bytes.
  std::string euro_across(4'999, 'a');
  euro_across += "\xE2\x82\xAC";  // bytes 4,999 to 5,001
  euro_across += std::string(1'000, 'b');
  // Here two of the four bytes would fit below the limit, so the cut has to step back two bytes,
  // to 4,998.
  std::string emoji_across(4'998, 'a');
  emoji_across += "\xF0\x9F\x98\x80";  // bytes 4,998 to 5,001
  struct Case {
    const char* what;
    std::string content;
    std::size_t seen;
  };
  const Case cases[] = {
      {"short text whole", "abc", 3},
      {"exactly the limit", std::string(5'000, 'a'), 5'000},
      {"one byte over", std::string(5'001, 'a'), 5'000},
      {"three-byte character across the cut", euro_across, 4'999},
      {"four-byte character across the cut", emoji_across, 4'998},
  };
  for (const Case& c : cases) EXPECT_EQ(namer_input(c.content).size(), c.seen) << c.what;

  // A declaration past the cut is never seen.
  std::string late = "// " + std::string(4'990, '.') + "\nstruct LateArrival {}\n";
  // The comment line takes 4,994 bytes with its newline, so the namer's input ends right after the
  // word "struct" and the type name is lost. The next check keeps the declaration but shortens the
  // comment, which brings the name back.
  EXPECT_EQ(suggest_name(late, "swift").stem, std::nullopt);
  EXPECT_EQ(suggest_name(late.substr(0, 3) + "\nstruct LateArrival {}\n", "swift").stem, "late-arrival");
}

// The limit counts raw matches before generic and ignored names are dropped, so three useless
// matches use it up. Putting fetchForecast first moves it inside the limit and the same content
// gets a name.
TEST(Pipeline, OnlyTheFirstThreeMatchesOfAPatternCount) {
  // The first three functions are framework hooks or generic; the fourth is never examined.
  const std::string hooks = "func body() {}\nfunc main() {}\nfunc hash() {}\nfunc fetchForecast() {}\n";
  EXPECT_TRUE(run_pattern_namer(patterns_of("swift"), hooks).empty());
  EXPECT_EQ(suggest_name(hooks, "swift").stem, std::nullopt);
  EXPECT_EQ(suggest_name("func fetchForecast() {}\n" + hooks, "swift").stem, "fetch-forecast");

  const std::string four = "enum A1 {}\nenum B2 {}\nenum C3 {}\nenum D4 {}\n";
  std::vector<NameCandidate> found = run_pattern_namer(patterns_of("dart"), four);
  // ASSERT rather than EXPECT, because a shorter vector would make the index below read out of
  // bounds.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[2].name, "C3");
}

TEST(Pipeline, HigherScoresWinAndTiesKeepDiscoveryOrder) {
  struct Case {
    const char* what;
    std::string content;
    std::string hint;
    std::optional<std::string> stem;
  };
  const Case cases[] = {
      {"class before mixin, both 9", "class WeatherModel {}\nmixin Cacheable {}\n", "dart", "weather-model"},
      {"the earlier pattern wins a tie whatever the line order", "mixin Cacheable {}\nclass WeatherModel {}\n",
       "dart", "weather-model"},
      {"the earlier match of one pattern wins", "class Alpha {}\nclass Beta {}\n", "dart", "alpha"},
      {"earlier pattern wins a tie whatever the position", "@implementation Bar\n@end\n@interface Foo\n@end\n",
       "objectivec", "foo"},
      {"@interface then @implementation", "@interface Foo : NSObject\n@end\n@implementation Bar\n@end\n",
       "objectivec", "foo"},
      {"a later, higher score beats an earlier one", "func loadData() {}\nstruct Forecast {}\n", "swift",
       "forecast"},
      {"Objective-C++ namespace is a last resort", "namespace geo {}\n- (void)refreshMap {}\n", "objectivecpp",
       "refresh-map"},
      {"Dart library names keep their dots for the slug", "library weather.api;\n", "dart", "weather-api"},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest_name(c.content, c.hint).stem, c.stem) << c.what;
}

// Filtering looks at the raw name, before it is turned into a lower-case slug. That is why "class
// Main" passes and still ends up as the stem "main", although "main" itself is generic.
TEST(Pipeline, GenericAndIgnoredNamesAreSkipped) {
  struct Case {
    const char* what;
    std::string content;
    std::optional<std::string> stem;
  };
  const Case cases[] = {
      {"ignored hook only", "override func viewDidLoad() {}\n", std::nullopt},
      {"generic name only", "func main() {}\nfunc setup() {}\n", std::nullopt},
      {"generic names compare case-sensitively", "class Main {}\n", "main"},
      {"ignored names compare exactly", "func Body() {}\n", "body"},
      {"the next candidate stands in", "func viewDidLoad() {}\nfunc refreshForecast() {}\n", "refresh-forecast"},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest_name(c.content, "swift").stem, c.stem) << c.what;

  std::vector<NameCandidate> generic = {{"main", 9}, {"test", 8}};
  EXPECT_EQ(best_candidate(generic), std::nullopt);
  // init has the top score but is generic, so it drops out; Engine and Motor then tie at 5 and the
  // earlier one wins.
  std::vector<NameCandidate> mixed = {{"helper", 3}, {"init", 9}, {"Engine", 5}, {"Motor", 5}};
  EXPECT_EQ(best_candidate(mixed), "Engine");
  std::vector<NameCandidate> none;
  EXPECT_EQ(best_candidate(none), std::nullopt);
  EXPECT_FALSE(is_generic_name("Main"));
  EXPECT_TRUE(is_generic_name("definition"));
}

TEST(Pipeline, UnicodeWordsMatchTheNamersWordClass) {
  // The literal is split after \xA9 because a hex escape takes in all hex digits that follow, and
  // the C of Controller is one.
  EXPECT_EQ(suggest_name("@interface Caf\xC3\xA9" "Controller\n@end\n", "objectivec").stem,
            "caf\xC3\xA9-controller");
  EXPECT_EQ(suggest_name("@protocol\xE2\x80\x83Widget\n", "objectivec").stem, "widget");  // an em space
  EXPECT_EQ(suggest_name("class \xC3\x89toile {}\n", "dart").stem, std::nullopt);  // [A-Z] is ASCII
}

TEST(DefaultStem, DateAndTimeInUtc) {
  struct Case {
    std::int64_t millis;
    const char* stem;
  };
  // Seconds are cut off, not rounded: 59,999 ms past 09:05 still gives 0905. A time before 1970 is
  // clamped to the epoch, as the row one day earlier shows, and a year above 9999 simply grows to
  // five digits.
  const Case cases[] = {
      {kMarch7At0905 + 59'999, "vellum-07-mar-2026-0905"},
      {1'798'761'540'000, "vellum-31-dec-2026-2359"},
      {1'709'208'000'000, "vellum-29-feb-2024-1200"},
      {951'782'460'000, "vellum-29-feb-2000-0001"},
      {4'107'542'400'000, "vellum-01-mar-2100-0000"},  // 2100 is not a leap year
      {253'402'300'800'000, "vellum-01-jan-10000-0000"},
      {0, "vellum-01-jan-1970-0000"},
      {-86'400'000, "vellum-01-jan-1970-0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_file_stem(c.millis), c.stem) << c.millis;
}

TEST(Registry, EveryLanguageHasOneRowAndUnknownIdsGetTheTextEntry) {
  std::set<std::string_view> ids;
  // Rows are bound by reference because the lookup check compares addresses: namer_for_language
  // has to return the table's own row, not an equal copy.
  for (const NamerEntry& row : namer_registry()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_FALSE(row.default_extension.empty()) << row.id;
    EXPECT_EQ(&namer_for_language(row.id), &row);
  }
  EXPECT_EQ(ids.size(), 43u);
  EXPECT_EQ(namer_for_language("objectivecpp").default_extension, "mm");
  EXPECT_EQ(namer_for_language("dockerfile").default_extension, "dockerfile");
  const NamerEntry& fallback = namer_for_language("no-such-language");
  EXPECT_EQ(&fallback, &default_namer_entry());
  EXPECT_EQ(fallback.id, "text");
  EXPECT_EQ(fallback.default_extension, "txt");
}

// Comparing function pointers catches a namer wired to the wrong id. The 39 ids listed here plus
// four pattern rows make the 43 of the test above, so a new written namer needs a line here and a
// new pattern language changes the 4.
TEST(Registry, EachWrittenNamerSitsInItsOwnRow) {
  const std::pair<std::string_view, FunctionNamer> rows[] = {
      {"csv", name_csv},         {"json", name_json},       {"jsonl", name_jsonl},
      {"yaml", name_yaml},       {"toml", name_toml},       {"xml", name_markup},
      {"html", name_html},       {"svelte", name_markup},   {"vue", name_markup},
      {"angular", name_markup},  {"markdown", name_markdown}, {"dockerfile", name_dockerfile},
      {"email", name_prose},     {"sql", name_sql},         {"css", name_css},
      {"sass", name_sass_scss},  {"scss", name_sass_scss},  {"perl", name_perl},
      {"clojure", name_clojure}, {"jinja", name_jinja},     {"prompt", name_prose},
      {"nginx", name_nginx},     {"text", name_prose},      {"javascript", name_javascript},
      {"typescript", name_typescript}, {"python", name_python}, {"rust", name_rust},
      {"java", name_java},       {"kotlin", name_kotlin},   {"scala", name_scala},
      {"go", name_go},           {"c", name_c},             {"cpp", name_cpp},
      {"csharp", name_csharp},   {"ruby", name_ruby},       {"php", name_php},
      {"shell", name_shell},     {"cmd", name_cmd},         {"powershell", name_powershell},
  };
  for (const auto& [id, namer] : rows) {
    // get_if gives null when the row holds patterns instead of a function; the ASSERT then ends
    // the test before the pointer is read.
    const auto* function = std::get_if<FunctionNamer>(&namer_for_language(id).namer);
    ASSERT_NE(function, nullptr) << id;
    EXPECT_EQ(*function, namer) << id;
  }
  EXPECT_EQ(std::get<FunctionNamer>(default_namer_entry().namer), name_prose);
  // Every other row is one of the pattern namers: no language is left without a namer.
  EXPECT_EQ(std::size(rows) + 4, namer_registry().size());
}

// compiled_pattern reports a bad regular expression by returning null. The last line proves this
// with an unclosed group, so the loop's check is able to fail.
TEST(Registry, EveryFixedPatternCompiles) {
  for (const NamerEntry& row : namer_registry()) {
    if (const auto* patterns = std::get_if<PatternNamer>(&row.namer)) {
      for (const NamePattern& p : patterns->patterns) EXPECT_NE(compiled_pattern(p.regex), nullptr) << p.regex;
    }
  }
  EXPECT_EQ(compiled_pattern("(unclosed"), nullptr);
}

}  // namespace
}  // namespace tw::langnaming
