/*
 * Checks two ways of finding a language without reading a whole text: from a file name or path,
 * and from a shebang line. Both answer a language id or no value, and tables pair an input with
 * the answer wanted. The expected ids rest on the contents and the order of the language
 * catalogue, so a change there can call for a change here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

// `name` is the input under test, a path in one table and a whole shebang line in the other; an
// `expected` of nullopt means that no language may be answered.
struct NameCase {
  std::string_view name;
  std::optional<std::string_view> expected;
};

// Rows that look alike mark the borders of a rule. "nginx-site.conf" is nginx while "site.conf" is
// nothing, so the ending .conf alone decides nothing, and ".env.local" is listed where
// ".env.production" is not. Both slash kinds end a folder part, and letter case does not count.
TEST(DetectFromFileName, ExactNamesPatternsThenExtensions) {
  const NameCase cases[] = {
      {"Dockerfile", "dockerfile"}, {"DOCKERFILE", "dockerfile"}, {"src/Dockerfile", "dockerfile"},
      {"Dockerfile.dev", "dockerfile"}, {"dockerfile.prod-1", "dockerfile"}, {"api.dockerfile", "dockerfile"},
      {"Makefile", "shell"}, {"GNUmakefile", "shell"}, {"Gemfile", "ruby"}, {"Rakefile", "ruby"},
      {"Jenkinsfile", "text"}, {"Vagrantfile", "text"}, {".editorconfig", "yaml"}, {".prettierrc", "json"},
      {"go.mod", "go"}, {"deps.edn", "clojure"}, {"Cargo.toml", "toml"},
      {"nginx.conf", "nginx"}, {"nginx-site.conf", "nginx"}, {"site.conf", std::nullopt},
      {"nginx.conf.bak", std::nullopt},
      {".bashrc", "shell"}, {"x.bashrc", std::nullopt},
      {".env", "text"}, {".env.local", "text"}, {"app.env", "text"}, {".env.production", std::nullopt},
      {"C:\\work\\MAIN.RS", "rust"}, {"src/main.rs", "rust"},
      {"x.bat", "cmd"}, {"RUN.BAT", "cmd"}, {"tool.CMD", "cmd"}, {"autoexec.bat", "cmd"},
      {".bat", std::nullopt},  // a leading dot alone is no extension
      {"archive.tar.gz", std::nullopt}, {"notes.", std::nullopt}, {"README", std::nullopt}, {"", std::nullopt},
      {"src/", std::nullopt}, {"..", std::nullopt}, {"a/b\\notes.PY", "python"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_from_file_name(c.name), c.expected) << c.name;
  }
}

TEST(DetectFromFileName, LowerCasesWithFullUnicodeMapping) {
  // The literal is split because B and E are hex digits and would otherwise be read as part of the
  // \x9C escape.
  EXPECT_EQ(detect_from_file_name("\xC3\x9C" "BER.PY"), "python");
  // U+0130 lower-cases to "i" + U+0307, so "DOCKERF\u0130LE" is no longer the exact name.
  EXPECT_EQ(detect_from_file_name("DOCKERF\xC4\xB0" "LE"), std::nullopt);
  // Final sigma: the extension "\u03a3" lower-cases to "\u03c2", listed nowhere.
  EXPECT_EQ(detect_from_file_name("a.PY\xCE\xA3"), std::nullopt);
}

// "#!/bin/sh node" gives javascript although the interpreter is sh: more than one pattern fits the
// line, and the one that stands earlier in the catalogue decides, not the one that matches further
// left. "pwsh" must not pass for "sh".
TEST(DetectFromShebang, FirstPatternInCatalogueOrderWins) {
  const NameCase cases[] = {
      {"#!/bin/sh", "shell"},
      {"#!/usr/bin/env bash", "shell"},
      {"#!/usr/bin/env node", "javascript"},
      {"#!/usr/bin/env python3", "python"},
      {"#!/usr/bin/env -S deno run", "typescript"},
      {"#!/usr/bin/env pwsh", std::nullopt},
      {"#!/bin/sh node", "javascript"},
      {"#!", std::nullopt},
      {"#!  /usr/bin/perl -w  ", "perl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_from_shebang(c.name), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tw::langdetect
