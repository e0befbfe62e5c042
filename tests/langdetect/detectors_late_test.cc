#include <string>

#include "langdetect/detector_cases.h"

namespace tw::langdetect {
namespace {

const std::string kFrontMatterMarkdown =
    "---\ntitle: \"Release notes\"\ndate: 2026-03-01\ntags: [release, notes]\n---\n\n# Version 2.1\n\n"
    "This release brings **faster search** and a new [settings page](/settings).\n\n"
    "- Find counts update as you type\n- \xC3\x9C" "berlange Zeilen werden umbrochen\n";

TEST(LooksLikeMarkdown, FrontMatterSignalsAndCodeBlocks) {
  const std::string code = "import fs from 'fs';\nconst data = fs.readFileSync('x');\nfunction go(a) {\n  return a;\n}\n";
  expect_cases(looks_like_markdown, {
      {"a real document with front matter", kFrontMatterMarkdown, true},
      {"an opening angle bracket", "<!-- draft -->\n# Title\n\nSome **bold** text.", false},
      {"an opening square bracket", "[link](x) and # heading", false},
      {"front matter alone", "---\ntitle: Hello\n---", true},
      {"front matter and a sentence", "---\ntitle: Hello\n---\nJust a sentence here.", true},
      {"front matter and a key line", "---\ntitle: Hello\n---\nauthor: Ann", false},
      {"front matter, a key line and a heading", "---\ntitle: Hello\n---\nUpgrade: run it\n# Steps", true},
      {"front matter and a component go to the general rule",
       "---\nlayout: post\n---\nimport Chart from './Chart.astro'\n<Chart />", false},
      {"a heading and a component import",
       "# Demo\n\nimport Chart from '../components/Chart.svelte'\n\n<Chart data={[1, 2]} />\nconst x = 1;", true},
      {"prose and a fenced block", "One line of prose.\n\n```js\nconst x = 1;\nconsole.log(x);\n```", false},
      {"a heading, prose and a fenced block",
       "# Usage\nOne line of prose.\n\n```js\nconst x = 1;\nconsole.log(x);\n```", true},
      {"a plain note", "Buy milk\nCall Ann about Friday", false},
      {"a label line before bullets", "Todo:\n\n- milk\n- eggs", false},
      {"source code", code, false},
      {"source code under a heading-like comment", "# loader\n" + code, true},
      {"indented lines after a blank line are a code block",
       "# Notes\n\nSome text.\n\n    const x = 1;\n    let y = 2;\n    function f() {}", true},
      {"indented lines under a paragraph are code",
       "# Notes\n\nSome text.\n    const x = 1;\n    let y = 2;\n    function f() {}", false},
      {"a key whose value is a web address", "# Links\n\nSee [the guide](docs/guide.md).\nurl: https://example.org", true},
      {"the same key with another value", "# Links\n\nSee [the guide](docs/guide.md).\nurl: ftp://example.org", false},
      {"a table and a heading", "## Results\n\n| name | score |\n|---|---|\n| Jos\xC3\xA9 | 3 |", true},
      {"comment lines over PowerShell", "# Get recent history\nfunction Get-Hist {\n  param($Count)\n  Get-History -Count $Count\n}\n", false},
      {"a comment line over an nginx block", "# default site\nserver {\n    listen 80;\n    root /var/www;\n}\n", false},
      {"comment lines over TOML", "# generated\n# do not edit\n\n[package]\nname = \"x\"\nversion = \"0.1.0\"\n", false},
      {"comment lines over a Python module",
       "# Copyright (C) Ann\n# See LICENSE.\n\n\"\"\"\nA small wrapper\n\"\"\"\n\nfrom pkg import a, b\n"
       "from pkg.version import (\n    __author__,\n    __title__,\n)\n", false},
      {"a comment right above shell commands", "# Build the archive\nset -e\nmkdir -p dist\ntar czf dist/a.tgz src\necho done", false},
      {"a comment block over shell commands", "# Build the archive\n# and say so\n\nmkdir -p dist\necho done", false},
      {"a heading right above a sentence", "# Build\nRun the script from the top folder.\nIt takes a minute.", true},
      {"a heading over prose lines", "# Notes\n\nThe build needs cmake;\nrun it from the top folder.\nThat is all.", true},
      {"an unclosed fence hides the code after it",
       "# Setup\n\n```sh\nexport A=1;\nclass X {}\ndef y(): pass", true},
  });
}

const std::string kScss =
    "// Buttons\n@use 'sass:math';\n$primary: #3366ff;\n$radius: 4px;\n\n.button {\n  color: $primary;\n"
    "  border-radius: math.div($radius, 2);\n  &:hover { color: darken($primary, 10%); }\n}\n";
const std::string kSass =
    "// Buttons\n$primary: #3366ff\n$radius: 4px\n\n=rounded\n  border-radius: $radius\n\n.button\n  color: $primary\n"
    "  +rounded\n";

TEST(LooksLikeScssAndSass, BracedAgainstIndented) {
  const struct {
    const char* what;
    std::string text;
    bool scss;
    bool sass;
  } cases[] = {
      {"braced stylesheet", kScss, true, false},
      {"indented stylesheet", kSass, false, true},
      {"one variable line", "$primary: #333;", false, false},
      {"a variable and a comment", "$primary: #333\n// comment", false, false},
      {"plain CSS", "body {\n  color: red;\n}\n.a { margin: 0; }", false, false},
      {"a variable and a rule set", "$primary: #333;\n.button {\n  color: $primary;\n  padding: 4px;\n}", true, false},
      {"two variables with semicolons", "$a: 1px;\n$b: 2px;", true, false},
      {"two variables without semicolons", "$a: 1px\n$b: 2px", false, true},
      {"a variable, a selector and a property", "$primary: #333\n.button\n  color: $primary", false, true},
      {"a mixin and a property", "@mixin center\n  display: flex", false, true},
      {"a mixin with braces", "@mixin center {\n  display: flex\n}", true, false},
      {"a brace inside a value", "$q: \"{\"\n$r: 2", true, false},
      {"opens with a brace", "{\n$a: 1px;\n$b: 2px;", false, false},
      {"non-ASCII names", "$f\xC3\xA4rbe: #333\n$gr\xC3\xB6\xC3\x9F" "e: 2px", false, true},
      {"Perl package variables", "$CPAN::Frontend->myprint(\"x\");\n$Carp::Verbose = 1;\n", false, false},
      {"Perl package variables without semicolons", "$CPAN::Frontend->myprint(1)\n$Carp::Verbose = 1\n", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looks_like_scss(c.text, false), c.scss) << c.what;
    EXPECT_EQ(looks_like_sass(c.text, false), c.sass) << c.what;
  }
}

const std::string kToml =
    "# Paket\n[package]\nname = \"tarnwick-tools\"\nversion = \"0.4.1\"\nedition = \"2021\"\n"
    "description = \"Werkzeuge f\xC3\xBCr gro\xC3\x9F" "e Dateien\"\n\n[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\n"
    "regex = \"1.10\"\n\n[profile.release]\nlto = true\n";

TEST(LooksLikeToml, TablesKeysAndExclusions) {
  expect_cases(looks_like_toml, {
      {"a manifest", kToml, true},
      {"a header and two string keys", "[server]\nhost = \"localhost\"\nname = \"api\"", true},
      {"two string keys without a header", "host = \"localhost\"\nname = \"api\"", false},
      {"a string, true and a date", "name = \"x\"\nenabled = true\nreleased = 2024-05-01", true},
      {"a string, an array and false", "name = \"x\"\ntags = [\"a\"]\nenabled = false", false},
      {"an array of strings", "[\"a\", \"b\"]\nx = 1\ny = 2", false},
      {"a header and one key", "[server]\nport = 8080", false},
      {"assignments with semicolons", "[a]\nx = 1;\ny = 2;", false},
      {"more colon keys than assignments", "[x]\na: 1\nb: 2\nc = 3", false},
      {"one colon key among four assignments", "[x]\na = 1\nb = 2\nc = 3\nd = 4\ne: f", true},
      {"a stylesheet variable", "[x]\n$a: 1\nb = 2\nc = 3", false},
      {"code statements", "[x]\nimport os\na = 1\nb = 2", false},
      {"an arrow", "[x]\na = 1\nb = (x) => {\nc = 2", false},
      {"a multi-line string", "[x]\ntext = \"\"\"\nhello\n\"\"\"\nok = 1", true},
  });
}

const std::string kYamlWithProse =
    "# Release checklist\ntitle: Release 2.1\ndescription: >\n  This release fixes the search panel. It's faster now,\n"
    "  and the sidebar remembers its width.\nsteps:\n  - name: Build the app (release mode)\n  - name: Run every test\n"
    "owner: ann\n";

TEST(LooksLikeYaml, StructureAgainstProseAndCode) {
  expect_cases(looks_like_yaml, {
      {"a file with prose values", kYamlWithProse, true},
      {"two key lines", "name: app\nversion: 2", true},
      {"a key and two list items", "items:\n  - one\n  - two", true},
      {"a document start, a key and two sentences", "---\ntitle: x\nThis is a sentence.\nAnother one here.", false},
      {"a folded block", "summary: >\n  This text folds\n  into one line\nowner: ann\nPlain line one\nPlain line two", true},
      {"the same without the fold", "summary:\n  This text folds\n  into one line\nowner: ann\nPlain line one\nPlain line two", false},
      {"three contractions", "note: it's fine\nwhy: don't ask\nwhen: we'll see", false},
      {"code lines", "def main():\nreturn 1\nname: x", false},
      {"shell lines", "echo start\necho done\nname: x", false},
      {"a rule set", "body {\n  color: red;\n}", false},
      {"a rule set under a selector list with pseudo-classes",
       ".btn:hover,\n.btn:focus {\n  color: #fff;\n  background: red;\n  border: 0;\n  margin: 0;\n}", false},
      {"a flow mapping opened after a key", "server: {\n  port: 80;\n  host: x\nname: y", true},
      {"trailing commas", "a: 1,\nb: 2,\nc: 3", false},
      {"indented keys", "server:\n  port: 80\n  host: x", true},
      {"a web address is no key", "https://example.org\nname: x", false},
      {"keys with dots, slashes and dashes", "app.kubernetes.io/name: web\nlog-level: debug", true},
      {"prose questions", "Why is this?\nname: a\nWhat now (and when)?", false},
      {"comments only", "# a\n# b", false},
      {"non-ASCII keys", "gr\xC3\xB6\xC3\x9F" "e: 3\nf\xC3\xA4rbe: rot", true},
  });
}

const std::string kSqlScript =
    "-- Nightly clean-up of stale sessions\n/* runs as the maintenance user */\n"
    "DELETE FROM sessions\nWHERE last_seen < NOW() - INTERVAL '30 days';\n\n"
    "-- keep a count for the report\nINSERT INTO audit_log (event, created_at)\nVALUES ('cleanup', NOW());\n";

std::string inserts(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
  return out;
}

TEST(LooksLikeSql, StatementsAndExclusions) {
  expect_cases(looks_like_sql, {
      {"a script with comments", kSqlScript, true},
      {"a single statement", "SELECT id FROM users;", false},
      {"a table definition", "CREATE TABLE users (\n  id INTEGER PRIMARY KEY,\n  name TEXT\n);", true},
      {"INT and a block comment", "/* schema */\nCREATE TABLE users (\n  id INT,\n  name TEXT\n);", false},
      {"a comment and a select", "-- active users\nSELECT name FROM users", true},
      {"two inserts", "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);", true},
      {"an update and its clause", "UPDATE users SET name = 'x'\nWHERE id = 3", false},
      {"star and comma-space selects", "SELECT * FROM a;\nSELECT x, y FROM b;", false},
      {"comma without space", "SELECT * FROM a;\nSELECT x,y FROM b;", true},
      {"one code line among 20", "const x = 1\n" + inserts(19), true},
      {"one code line among 19", "const x = 1\n" + inserts(18), false},
      {"an arrow", "SELECT a FROM b;\nSELECT c => d FROM e;", false},
      {"a heading", "# Queries\nCREATE TABLE a (id INTEGER);\nSELECT a FROM b;", false},
      {"a bullet", "- item\nCREATE TABLE a (id INTEGER);\nSELECT a FROM b;", false},
      {"opens with a bracket", "[x]\nCREATE TABLE a (id INTEGER);", false},
      {"non-ASCII names", "-- St\xC3\xA4" "dte\nSELECT gr\xC3\xB6\xC3\x9F" "e FROM st\xC3\xA4" "dte", true},
  });
}

const std::string kPrompt =
    "You are a careful technical editor.\n\nContext: the team writes release notes for a desktop app.\n"
    "Task: rewrite the draft below so that it is short and clear.\n\nRules:\n1. Keep every version number.\n"
    "2. Do not invent features.\n3. Respond in markdown.\n\nDraft:\n{{draft}}\n";

TEST(LooksLikePrompt, WeightedSignals) {
  const std::string head_filler(296, 'x');
  expect_cases(looks_like_prompt, {
      {"a prompt", kPrompt, true},
      {"39 bytes", "You are a " + std::string(29, 'x'), false},
      {"40 bytes", "You are a " + std::string(30, 'x'), true},
      {"opens with a bracket", "[You are a helpful assistant for code reviews]", false},
      {"a persona alone", "You are an experienced copy editor for a small newspaper.", true},
      {"an imperative alone", "Summarize the following article in three sentences for a newsletter.", false},
      {"an imperative and an output format", "Summarize the following article in three sentences. Respond in plain text.", true},
      {"two role labels", "System: You help with code.\nUser: Why does my build fail?", true},
      {"one role label", "User: why does my build fail at the link step?", false},
      {"two section labels", "Context: the team ships weekly.\nTask: draft the release mail.", false},
      {"two section labels and a step", "Context: the team ships weekly.\nTask: draft the release mail.\n1. Mention search", true},
      {"a verb before a placeholder", "Translate {{source}} into {{language}} for the reader please.", false},
      {"an imperative after 300 bytes", head_filler + "\n\n\nWrite a haiku about autumn. Respond in JSON.", false},
      {"the head is cut on a character boundary",
       std::string(299, 'x') + "\xC3\xA9\nWrite a haiku about it and respond in JSON.", false},
      {"indented configuration", "You are a bot.\nsettings:\n  model: x\n  temperature: 0\n  top_p: 1", false},
      {"meeting notes", "Notes from Tuesday\nAnn showed the new sidebar.\nBo will check the build times.", false},
      {"non-ASCII", "Du bist hilfsbereit. \xC3\x9C" "bersetze den Text.\nUser: Gr\xC3\xBC\xC3\x9F" "e\nAssistant: Hallo",
       true},
  });
}

}  // namespace
}  // namespace tw::langdetect
