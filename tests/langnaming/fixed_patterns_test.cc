// Every namer's fixed patterns: a pattern that failed to compile would only change names silently, and
// a translation that differed between the engines would name a text differently by its other words.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "langdetect/regex.h"
#include "langnaming/languages/server_config.h"
#include "langnaming/languages/style_template.h"
#include "langnaming/markup.h"
#include "langnaming/prose.h"
#include "langnaming/shared.h"
#include "langnaming/sql.h"
#include "langnaming/structured.h"

namespace tw::langnaming {
namespace {

constexpr std::string_view kAsciiSamples[] = {
    "Subject: RE: Fwd: [EXT] Budget\nFrom: Ann",
    "Hi Bob,\nBest regards\nplease let me know",
    "You are a tutor. Write a poem {{topic}} in JSON\n1. one\n- two\n* three",
    "Act as a critic. Summarize the book",
    "/* c */ WITH x AS (SELECT a FROM s.t LEFT JOIN \"U v\" ON 1 WHERE id = 2 AND n IS NULL GROUP BY a ORDER BY b "
    "LIMIT 3) -- end",
    "CREATE OR REPLACE VIEW v1 AS SELECT 1; INSERT INTO logs VALUES (1); UPDATE s.x SET y = 1",
    "<title> T </title><h1>H</h1><meta property='og:title' content='O'><div id=\"d\" class='c'>",
    "# [Link](x) {#id} <b>x</b>\nv1.2.0-rc1",
    "/* Theme: Dark */\n#checkout {}\n@keyframes spin {}\n.btn-a {}\n@tailwind base; normalize.css reset.css",
    "{%- extends 'a/b.html' %}{% macro m(x) %}{% block side %}\n=head1 NAME\n\nFoo::Bar - x\nsub go {}\n"
    "subtest 'abc' => 1\npackage A::B;\nuse Data::Dumper;",
    "(defproject a/b)(defrecord R [])(deftype T [])(defprotocol P)(defmacro m!)(deftest t?)(defmulti mm)(defn- f)"
    "(ns a.b)(def d 1)",
    "{\"openapi\": 1, \"info\": {\"title\": \"Pets\"}, \"$k_1\" : 2}",
    "col_3",
    "v_b",
    "version: 3\nservices:\n  web:\n    image: x\nname: 'CI'\nkind: Deployment\n  name: api\ninfo:\n  title: T\n"
    "Description: d\n- name: p\n- hosts: h\nstages: [a, b]\n  - item\nlanguage: ruby",
    "[tool.poetry]",
    "name = \"x\"",
    "key-1 = 'v'",
    "LABEL a.title=\"T\"\nFROM --platform=x node:20 AS web\nfrom acme/api\nCMD [\"gunicorn\"]\n"
    "ENV APP_NAME=bill\nWORKDIR /home/u/app1\nEXPOSE 80",
    "server_name a.b; upstream up; listen 80; location ~ /x/y/ {}",
};

TEST(FixedPatterns, EveryPatternCompilesInEachEngine) {
  std::vector<std::string_view> all(prose_patterns().begin(), prose_patterns().end());
  all.insert(all.end(), sql_patterns().begin(), sql_patterns().end());
  all.insert(all.end(), markup_patterns().begin(), markup_patterns().end());
  all.insert(all.end(), style_template_patterns().begin(), style_template_patterns().end());
  all.insert(all.end(), structured_patterns().begin(), structured_patterns().end());
  all.insert(all.end(), server_config_patterns().begin(), server_config_patterns().end());
  EXPECT_EQ(prose_patterns().size(), 16u);
  EXPECT_EQ(sql_patterns().size(), 13u);
  for (std::string_view source : all) {
    auto regex = langdetect::Regex::compile(source);
    ASSERT_TRUE(regex) << source << ": " << regex.error();
    EXPECT_NE(compiled_pattern(source), nullptr) << source;
    // Where the word characters are ASCII the two engines must agree, match for match.
    for (std::string_view text : kAsciiSamples) {
      const langdetect::Subject re2{text, false, langdetect::Engine::re2};
      const langdetect::Subject pcre2{text, false, langdetect::Engine::pcre2};
      for (int group : {0, 1}) {
        const auto a = (*regex)->find_at(re2, 0, group);
        const auto b = (*regex)->find_at(pcre2, 0, group);
        ASSERT_EQ(a.has_value(), b.has_value()) << source << " on " << text;
        if (a) {
          EXPECT_EQ(a->begin, b->begin) << source << " on " << text;
          EXPECT_EQ(a->end, b->end) << source << " on " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tw::langnaming
