/*
 * Checks the namers for stylesheets, Jinja templates, Perl and Clojure, each of which weighs
 * several kinds of names against each other. The tables call one namer at a time and compare raw
 * names; the closing test goes by way of the file name, which adds the slug and the extension.
 * Several patterns look at only the first few matches, and generic names count towards that number
 * even though they are then refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "langnaming/languages/style_template.h"
#include "langnaming/naming.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// The length test on a header comment runs before trimming: ` x ` has three characters and passes,
// then is returned as `x`, whereas `x` without spaces is refused and the id rule decides. `main`,
// `app` and `nav` fill the window of three ids, so `checkout` in fourth place is not considered
// and the animation names the sheet. The list of generic names applies to ids and classes but not
// to keyframes, hence `main` in that row.
TEST(CssNamer, KnownSheetsHeadersThenSelectors) {
  const NamerCase cases[] = {
      {"normalize wins over everything", "/* Component: Button */\n#checkout {}\n/* normalize.css v8 */", "normalize"},
      {"reset", "/* Eric Meyer's Reset CSS v2.0 */", "css-reset"},
      {"tailwind", "@tailwind base;\n@tailwind components;\n", "tailwind-base"},
      {"header comment", "/* Component: Date Picker */\n.dp {}\n", "Date Picker"},
      {"three characters counting the spaces", "/* Theme: x */\n#checkout {\n}", "x"},
      {"too short without spaces", "/* Theme:x*/\n#checkout {\n}", "checkout"},
      {"lower-case keyword is no header", "/* theme: Dark Mode */\n#checkout {\n}", "checkout"},
      {"generic ids skipped", "#main {\n}\n#app {\n}\n#checkout {\n}\n", "checkout"},
      {"only the first three id rules", "#main {}\n#app {}\n#nav {}\n#checkout {}\n@keyframes spin {}", "spin"},
      {"keyframes, not tested for generic names", "#main{}\n@keyframes main {}\n", "main"},
      {"first non-generic class of the first four",
       ".container {}\n.wrapper {}\n.btn-primary {}\n.card {}\n", "btn-primary"},
      {"a fifth class is never seen", ".app {}\n.nav {}\n.root {}\n.body {}\n.late {}\n", std::nullopt},
      {"container alone", ".container {\n}\n", std::nullopt},
      {"pseudo-classes, lists and indented rules are not seen",
       ".btn:hover {}\n.a, .b {}\n  .card {}\n", std::nullopt},
      {"non-ASCII class", ".caf\xC3\xA9-menu {\n}\n", "caf\xC3\xA9-menu"},
  };
  expect_namer(name_css, cases);
  // The variable line at the top does not hide the rule below it, so the class is found as it
  // would be in plain CSS.
  EXPECT_EQ(name_sass_scss("$primary: red;\n.hero-banner {\n  color: $primary;\n}\n"), "hero-banner");
  // The comparison is exact, so a capitalised class such as `Container` can still become a name.
  EXPECT_TRUE(is_generic_css_name("container"));
  EXPECT_FALSE(is_generic_css_name("Container"));
}

// The parent template wins, reduced to its file name without the folder and without `.html`, `.j2`
// or `.jinja2`. A path that ends in a slash has no file name, so only the prefix `extends-` is
// left. When the blocks have only generic names, an HTML tag with an id is used: `section` and
// `hero` give `section-hero`.
TEST(JinjaNamer, ExtendsMacroBlockThenTags) {
  const NamerCase cases[] = {
      {"extends with a folder", "{% extends 'layouts/base.html' %}", "extends-base"},
      {"trim marker and .j2", "{%- extends \"page.j2\" %}", "extends-page"},
      {".jinja2", "{% extends 'mail.jinja2' %}", "extends-mail"},
      {".htm stays", "{% extends 'old.htm' %}", "extends-old.htm"},
      {"a path ending in a slash", "{% extends 'dir/' %}", "extends-"},
      {"macro", "{% macro render_field(field) %}", "render_field"},
      {"first telling block of three", "{% block title %}{% block sidebar %}", "sidebar"},
      {"skipped blocks fall back to tags",
       "{% block title %}T{% endblock %}{% block content %}<section id='hero'>{% endblock %}", "section-hero"},
  };
  expect_namer(name_jinja, cases);
}

// The documented name is the part before the dash, with `::` turned into a hyphen. At 61 bytes it
// is ignored and the scored candidates take over, where a sub outranks the package. Private subs
// are refused but still take up places among the first four, so `late` in fifth place is not
// found. A package keeps its last two parts, a used module only its last.
TEST(PerlNamer, PodNameThenScoredCandidates) {
  const NamerCase cases[] = {
      {"POD NAME", "=head1 NAME\n\nFoo::Bar - do things\n\n=cut\n", "Foo-Bar"},
      {"a NAME of more than 60 bytes is ignored",
       "=head1 NAME\n\n" + std::string(61, 'N') + " - x\n\nsub parse_config {}\n", "parse_config"},
      {"subs: private, new and the fifth skipped",
       "sub _helper {}\nsub new {}\nsub parse_config {}\n", "parse_config"},
      {"only the first four subs", "sub _a {}\nsub _b {}\nsub _c {}\nsub _d {}\nsub late {}\n", std::nullopt},
      {"subtests keep their spaces", "subtest 'parses the header' => sub {};\n", "parses the header"},
      {"package: last two parts", "package My::App::Util;\n", "App-Util"},
      {"package main", "package main;\n", std::nullopt},
      {"use: the last part", "use Data::Dumper;\n", "Dumper"},
      {"use of an ignored module", "use POSIX;\n", std::nullopt},
      {"subs beat the package", "package Shop::Cart;\nsub add_item {}\n", "add_item"},
  };
  expect_namer(name_perl, cases);
}

// `defproject` wins even from the end of the file, and its group before the slash is dropped.
// Below it come records, then functions, then the last part of the namespace. `-main` gives no
// name, so a file with nothing else is named by its namespace. Plain `def` values are considered
// only when no stronger candidate exists, which is why `start!` wins over `config` although it
// comes later.
TEST(ClojureNamer, ProjectThenScoredCandidates) {
  const NamerCase cases[] = {
      {"project wins", "(ns x.y)\n(defrecord Big [])\n(defproject org.example/my-app \"1.0\")", "my-app"},
      {"ns only beside -main", "(ns my.app.core)\n(defn -main [& args])\n", "core"},
      {"a function beats the namespace", "(ns my.app.core)\n(defn -main [& args])\n(defn parse-args [s])\n",
       "parse-args"},
      {"a record beats functions", "(defn a [])\n(defn b [])\n(defn c [])\n(defrecord Order [id])\n", "Order"},
      {"defs only when nothing scores above 5", "(ns app.config)\n(def config {})\n(def port 80)\n", "config"},
      {"no defs beside a function", "(def config {})\n(defn start! [])\n", "start!"},
      {"test named test is skipped", "(deftest test)\n(deftest parses-dates)\n", "parses-dates"},
      {"Main in any case is never the name", "(defmulti Main :k)\n", std::nullopt},
  };
  expect_namer(name_clojure, cases);
}

// The extension follows from the hint and can differ from it: `jinja` gives `.j2`, `perl` gives
// `.pl` and `clojure` gives `.clj`. The stems show the slug at work, with `fadeIn` split into
// `fade-in` and `load_rows` written with a hyphen. In the Perl row three `use` lines come before
// the sub, which still wins.
TEST(StyleTemplateNamers, EachRowCallsItsNamer) {
  const NamedFile files[] = {
      {"css", "/* File: Checkout Page */\nbody { margin: 0 }\n", "css", "checkout-page.css"},
      {"scss", "@keyframes fadeIn {}\n", "scss", "fade-in.scss"},
      {"sass", ".order-summary {\n}\n", "sass", "order-summary.sass"},
      {"jinja", "{% extends 'layouts/admin.html' %}\n{% block content %}{% endblock %}\n", "jinja", "extends-admin.j2"},
      {"perl", "#!/usr/bin/perl\nuse strict;\nuse warnings;\nuse Text::CSV;\n\nsub load_rows {\n}\n", "perl", "load-rows.pl"},
      {"clojure", "(ns billing.invoice)\n(defn total [items])\n", "clojure", "total.clj"},
  };
  expect_file_names(files);
}

}  // namespace
}  // namespace tw::langnaming
