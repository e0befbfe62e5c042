/*
 * Checks which detector gets to answer when several could, and that the answer does not depend on
 * threads or on the regex engine in use. The first tests fix the order of the early and late lists
 * and run whole texts through detect, where a shebang comes first and the selected families decide
 * which late detectors are asked. One test then has eight threads race to the first use of the
 * detectors. The last calls each detector directly on a text with non-ASCII words and on its ASCII
 * twin.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "langdetect/custom_detectors.h"
#include "langdetect/detect.h"
#include "langdetect/detectors.h"
#include "langdetect/features.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

using enum LanguageFamily;

// Runs the same three steps from text to families that the gating tests depend on, so a test can
// first prove which families its text selects and then judge the answer of detect.
std::vector<LanguageFamily> families_of(std::string_view text) {
  return select_families(compute_family_scores(compute_content_features(text)));
}

// The order is the behaviour here, since the first detector to accept a text names it. The nine
// early and seven late entries make up the sixteen custom detectors.
TEST(DetectorLists, OrderFromTheCatalogue) {
  std::vector<std::string_view> early;
  for (const auto& e : early_detectors()) early.push_back(e.id);
  EXPECT_EQ(early, (std::vector<std::string_view>{"jsonl", "json", "php", "svelte", "vue", "html", "xml",
                                                  "dockerfile", "csv"}));
  std::vector<std::string_view> late;
  for (const auto& e : late_detectors()) late.push_back(e.id);
  EXPECT_EQ(late, (std::vector<std::string_view>{"markdown", "scss", "sass", "toml", "sql", "prompt", "yaml"}));
}

TEST(DetectOrderAndGating, FirstDetectorInLineWins) {
  const std::string svelte_shaped_vue =
      "<script lang=\"ts\" setup>\nimport { ref } from 'vue'\nconst n = ref(0)\n</script>\n\n<template>\n"
      "  <button @click=\"n++\">{{ n }}</button>\n</template>\n";
  // Shows that the Vue detector would accept this text too, so the "svelte" expected below comes
  // from the order of the list and not from Vue turning the text down.
  ASSERT_TRUE(looks_like_vue(svelte_shaped_vue, false));
  // The first line is short and the second runs past the 50,000-byte limit, so only one complete
  // JSON line is left after the cut. That is too little for JSON Lines, and the JSON detector gets
  // its turn.
  const std::string long_second_line = "{\"a\": 1}\n{\"b\": \"" + std::string(60'000, 'x') + "\"}\n";
  // Each row is 30 bytes, so the loop stops at 2,000 rows. After the 15-byte head, the cut at
  // 50,000 falls 5 bytes into row 1,667, and the closing brackets are never seen.
  const std::string cut_object = "{\n  \"items\": [\n" + [] {
    std::string rows;
    while (rows.size() < 60'000) rows += "    {\"id\": 1, \"name\": \"row\"},\n";
    return rows;
  }() + "  ]\n}\n";

  const struct {
    const char* what;
    std::string text;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"two JSON lines", "{\"id\": 1}\n{\"id\": 2}\n", "jsonl"},
      {"a JSON object", "{\n  \"id\": 1,\n  \"tags\": [\"a\"]\n}\n", "json"},
      {"a lang=\"ts\" script is claimed by svelte before vue", svelte_shaped_vue, "svelte"},
      {"PHP inside HTML is PHP", "<html>\n<body>\n<?php echo $title; ?>\n</body>\n</html>", "php"},
      {"an HTML page before XML", "<html><head><title>x</title></head><body></body></html>", "html"},
      {"a Dockerfile", "FROM alpine:3.19\nRUN apk add --no-cache curl\n", "dockerfile"},
      {"a shebang comes before every detector", "#!/bin/sh\n{\"id\": 1}\n{\"id\": 2}\n", "shell"},
      {"the second line of two is cut: not JSON Lines, but JSON", long_second_line, "json"},
      {"a cut object is still JSON", cut_object, "json"},
      {"with no family selected every late detector runs (yaml is last)", "- one\n- two\n- three", "yaml"},
      {"text that no detector accepts and no family scores", "??? !!! ...", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect(c.text, std::nullopt), c.expected) << c.what;
}

TEST(DetectOrderAndGating, TheSelectedFamiliesDecideWhichLateDetectorsRun) {
  // Only Markup is selected: the Markdown detector (every family) runs, TOML and YAML (Data, Config) do not.
  const std::string markdown = "- <b>one</b>\n- <i>two</i>\n# <u>three</u>";
  // Checked before detect is called: if scoring changed and another family were selected as well,
  // the answer below would no longer say anything about gating.
  ASSERT_EQ(families_of(markdown), std::vector<LanguageFamily>{Markup});
  EXPECT_EQ(detect(markdown, std::nullopt), "markdown");

  // The same text without the # on its last line, which takes away the Markdown heading but leaves
  // Markup as the only family.
  const std::string yaml_list = "- <b>one</b>\n- <i>two</i>\n- <u>three</u>";
  ASSERT_EQ(families_of(yaml_list), std::vector<LanguageFamily>{Markup});
  // The YAML detector accepts this text when asked directly, so the missing "yaml" answer below
  // can only mean that detect does not take its word here. What detect answers instead is left
  // open.
  ASSERT_TRUE(looks_like_yaml(yaml_list, false));
  EXPECT_NE(detect(yaml_list, std::nullopt), std::optional<std::string_view>("yaml"));

  // No family scores: every late detector is tried, in order.
  ASSERT_TRUE(families_of("- one\n- two\n- three").empty());
}

TEST(DetectOrderAndGating, DetectorsBuildTheirPatternsOnceWhenManyThreadsAskFirst) {
  // Run as its own process (one test per process under CTest), so every list is first used here.
  const std::vector<std::string> texts = {
      "{\"a\": 1}\n{\"a\": 2}", "<?php echo 1;", "<p>{#if x}y{/if}</p>", "<template><p/></template>",
      "<div><span>x</span></div>", "<a><b>1</b></a>", "FROM alpine:3\nRUN ls", "a,b\n1,2\n3,4\n5,6",
      "# T\n\n- **x**", "$a: 1;\n$b: 2;", "$a: 1\n$b: 2", "[x]\na = \"b\"\nc = true",
      "-- q\nSELECT a FROM b", "You are a helpful assistant for the team.", "a: 1\nb: 2",
      "St\xC3\xA4" "dte: 3\ngr\xC3\xB6\xC3\x9F" "e: 2"};
  std::vector<std::optional<std::string_view>> expected;
  // One vector per thread, all made before the threads start. The threads hold references to these
  // elements, so the outer vector must not grow while they run.
  std::vector<std::vector<std::optional<std::string_view>>> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back([&texts, &r] {
      for (const std::string& t : texts) r.push_back(detect(t, std::nullopt));
    });
  }
  for (auto& t : threads) t.join();
  // Worked out after the threads have finished. Doing it earlier would build the pattern lists on
  // this one thread and leave no first use for the threads to race for.
  for (const std::string& t : texts) expected.push_back(detect(t, std::nullopt));
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

// Every non-ASCII word character replaced by as many ASCII letters as it has bytes: the same words,
// lines and byte lengths, read by RE2 instead of PCRE2.
std::string asciified(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // Moves pos past the character, so pos - start is its length in bytes. In "größe" the ö and
    // the ß take two bytes each, which gives "grqqqqe", seven bytes like the original.
    const char32_t c = next_code_point(text, pos);
    if (c >= 0x80 && is_word_char(c)) {
      out.append(pos - start, 'q');
    } else {
      // Copied byte for byte, including characters beyond ASCII that are not word characters, so
      // punctuation and spacing stay as they were.
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

// Many literals are split, as in \x9F" "e, because a hex escape takes in every hex digit that
// follows and would swallow the letter e.
TEST(DetectorDifferential, UnicodeWordTextsDecideAsTheirAsciiTwins) {
  const struct {
    DetectorFn detector;
    const char* name;
    std::string text;
  } cases[] = {
      {looks_like_jsonl, "jsonl", "{\"gr\xC3\xB6\xC3\x9F" "e\": 1}\n{\"\xC3\xA9t\xC3\xA9\": 2}"},
      {looks_like_json, "json", "{\n  \"gr\xC3\xB6\xC3\x9F" "e\": 1,\n  \"\xC3\xA9t\xC3\xA9\": ["},
      {looks_like_dockerfile, "dockerfile", "FROM gr\xC3\xB6\xC3\x9F" "e:1\nRUN make"},
      {looks_like_csv, "csv", "stra\xC3\x9F" "e,ort\nHaupt,K\xC3\xB6ln\nNeben,M\xC3\xBCnchen\nAlt,Z\xC3\xBCrich"},
      {looks_like_php, "php", "<? $gr\xC3\xB6\xC3\x9F" "e = 1; ?>"},
      {looks_like_svelte, "svelte", "<p>{gr\xC3\xB6\xC3\x9F" "e}</p>\n<input bind:value={gr\xC3\xB6\xC3\x9F" "e}>"},
      {looks_like_vue, "vue", "<div v-if=\"gr\xC3\xB6\xC3\x9F" "e\" @click=\"\xC3\xA9t\xC3\xA9\">x</div>"},
      {looks_like_html, "html", "<div><span>Gr\xC3\xBC\xC3\x9F" "e</span></div>"},
      {looks_like_xml, "xml", "<st\xC3\xBC" "ck>\n  <teil>1</teil>\n</st\xC3\xBC" "ck>"},
      {looks_like_markdown, "markdown", "# \xC3\x9C" "bersicht\n\n- **gr\xC3\xB6\xC3\x9F" "er** Punkt\n"},
      {looks_like_scss, "scss", "$f\xC3\xA4rbe: #333;\n.kn\xC3\xB6pfe {\n  color: $f\xC3\xA4rbe;\n}"},
      {looks_like_sass, "sass", "$f\xC3\xA4rbe: #333\n$gr\xC3\xB6\xC3\x9F" "e: 2px"},
      {looks_like_toml, "toml", "[paket]\nname = \"gr\xC3\xB6\xC3\x9F" "e\"\nfl\xC3\xA4" "che = 2"},
      {looks_like_yaml, "yaml", "gr\xC3\xB6\xC3\x9F" "e: 3\nf\xC3\xA4rbe: rot"},
      {looks_like_sql, "sql", "-- St\xC3\xA4" "dte\nSELECT gr\xC3\xB6\xC3\x9F" "e FROM st\xC3\xA4" "dte"},
      {looks_like_prompt, "prompt", "User: Gr\xC3\xBC\xC3\x9F" "e dich\nAssistant: Hallo, sch\xC3\xB6n dich zu sehen"},
  };
  for (const auto& c : cases) {
    // Without such a character the text and its twin would be identical, and the comparison would
    // prove nothing.
    ASSERT_TRUE(has_non_ascii_word_char(c.text)) << c.name;
    const std::string twin = asciified(c.text);
    ASSERT_EQ(twin.size(), c.text.size());
    // Two refusals would also count as agreement, so the original has to be accepted before the
    // equality below means anything.
    EXPECT_TRUE(c.detector(c.text, false)) << c.name << ": the fixture is of its language";
    EXPECT_EQ(c.detector(c.text, false), c.detector(twin, false)) << c.name;
  }
}

}  // namespace
}  // namespace tw::langdetect
