// Every namer's fixed patterns: a pattern that failed to compile would only change names silently, and
// a translation that differed between the engines would name a text differently by its other words.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "langdetect/regex.h"
#include "langnaming/languages/code.h"
#include "langnaming/languages/server_config.h"
#include "langnaming/languages/style_template.h"
#include "langnaming/markup.h"
#include "langnaming/prose.h"
#include "langnaming/shared.h"
#include "langnaming/sql.h"
#include "langnaming/structured.h"

namespace tw::langnaming {
namespace {

// Each pattern is run on each of these texts, not just on those meant for its own namer. A text
// packs many constructs of one family together, so that a lot of patterns find something in it. A
// pattern that matches in neither engine also counts as agreement, so a new pattern is really
// compared only if some sample here contains a match for it. Keep the samples pure ASCII, or the
// comparison below loses its basis.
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
    "export default defineConfig({ rules: 1, name: 'x' })\nconst Btn: React.FC<P> = (p) => <A/>\n"
    "module.exports = class K {}\nexports.a_b = 1\nexport { x as Y }\nexport default R;\ndeclare type T = 1",
    "#!x\n\"\"\"Doc string here.\"\"\"\n__all__ = ['a', \"b\"]\n@dec\nclass P(B):\nasync def f1():\nfrom a.b import c",
    "package main\ntype Srv struct{}\ntype Opt func()\nvar Err = 1\nfunc Run() {}\nfunc (s *Srv) Go() {}\n"
    "#ifndef A_B_HPP\ntypedef struct { int x; } V;\ntypedef int T;\nenum E\nstruct S\nunion U\n#define ABC(x)\n"
    "static int f(void)\nnamespace n\ntemplate <class T> class M\nusing A = int;\nstd::string g(\n"
    "  public static class K\n  public async Task<int> Get<T>(\nnamespace a.b",
    "deploy () {}\nfunction go_1\nDB_HOST=x\n:Build_1\n  SET OUT_DIR=x\n.synopsis\n\n  Rotate logs\n"
    ".DESCRIPTION\nText here\nfunction Get-Item\n$LogDir",
    "pub mod a\npub(crate) struct B\n#[macro_export]\nmacro_rules! m\nimpl<T> C\npub const MAX_N\nfn f\n"
    "package a.b;\n@X(y) public final class K\nimport static a.B.c;\n  public <T> List<T> get(\n"
    "description = \"desc\"\nrootProject.name = \"r\"\nid(\"a.b\")\nproject(\":x:y\")\ntasks.named<T>(\"t\")\n"
    "@file:JvmName(\"J\")\ndata class D\n@Composable fun C(\ntypealias A = B\nfun String.x()\n"
    "package object p\nsealed trait S\n  type T = Int\nimplicit def d",
    "Gem::Specification.new do |s|\n  s.name = 'g'\nclass A < ActiveRecord::Migration\nsource 'https://rubygems.org'\n"
    "  gem 'rails'\nRSpec.configure do\ntask :db:seed\ndescribe 'x y z'\n  post '/a/b'\n  def self.go!\n"
    "module M::N\nfinal class C\nfunction f_1(\nnamespace A\\B",
};

// Gathers the pattern lists of all namers into one vector, then compiles each pattern and compares
// the two engines on each sample, for the whole match and for the first group. A new list has to
// be appended here by hand, or its patterns go untested.
TEST(FixedPatterns, EveryPatternCompilesInEachEngine) {
  // The list function is called once for begin and once for end, here and in the lines below, so
  // both calls must refer to the same storage. The vector holds views and not copies, so the
  // pattern text has to outlive the loop.
  std::vector<std::string_view> all(prose_patterns().begin(), prose_patterns().end());
  all.insert(all.end(), sql_patterns().begin(), sql_patterns().end());
  all.insert(all.end(), markup_patterns().begin(), markup_patterns().end());
  all.insert(all.end(), style_template_patterns().begin(), style_template_patterns().end());
  all.insert(all.end(), structured_patterns().begin(), structured_patterns().end());
  all.insert(all.end(), server_config_patterns().begin(), server_config_patterns().end());
  all.insert(all.end(), web_python_patterns().begin(), web_python_patterns().end());
  all.insert(all.end(), systems_patterns().begin(), systems_patterns().end());
  all.insert(all.end(), scripts_patterns().begin(), scripts_patterns().end());
  all.insert(all.end(), rust_jvm_patterns().begin(), rust_jvm_patterns().end());
  all.insert(all.end(), ruby_php_patterns().begin(), ruby_php_patterns().end());
  // These counts notice a pattern that was added to or lost from the list, which the loop itself
  // would pass over. Adding one to the prose or SQL list means raising the number here; the other
  // lists have no such count.
  EXPECT_EQ(prose_patterns().size(), 16u);
  EXPECT_EQ(sql_patterns().size(), 13u);
  for (std::string_view source : all) {
    auto regex = langdetect::Regex::compile(source);
    // Has to stop the test, because the code below dereferences the result.
    ASSERT_TRUE(regex) << source << ": " << regex.error().message;
    EXPECT_NE(compiled_pattern(source), nullptr) << source;
    // Where the word characters are ASCII the two engines must agree, match for match.
    for (std::string_view text : kAsciiSamples) {
      // The engine is chosen by the subject and not at compile time, so one compiled object serves
      // both searches.
      const langdetect::Subject re2{text, false, langdetect::Engine::re2};
      const langdetect::Subject pcre2{text, false, langdetect::Engine::pcre2};
      // Two engines can agree on the whole match and still divide it differently, so the captured
      // part is compared too.
      for (int group : {0, 1}) {
        const auto a = (*regex)->find_at(re2, 0, group);
        const auto b = (*regex)->find_at(pcre2, 0, group);
        // ASSERT, because b is dereferenced below whenever a holds a match. Two misses are equal
        // and pass.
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
