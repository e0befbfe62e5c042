/*
 * Follows detection from the outside in: how the text to examine is cut and trimmed, how a file
 * name, a shebang and then the content lead to an answer, and how the command functions wrap that
 * answer. Most tests are tables of short sources with the expected id, where no value means that
 * no language was found. The content samples pass no file name, so the text alone has to decide.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

TEST(DetectionText, CapsOnACharacterBoundaryAndFlagsTruncation) {
  struct Case {
    const char* what;
    std::string content;
    std::size_t size;
    bool truncated;
  };
  const std::string ascii(50'000, 'a');
  // The three-byte character fills bytes 49,999 to 50,001, counted from zero. A cut at 50,000
  // would keep only its first byte, so the text ends before it, at 49,999 bytes.
  std::string split_euro(49'999, 'a');
  split_euro += "\xE2\x82\xAC";  // byte 50,000 falls inside the character
  // One space beyond the limit. The flag has to report that bytes were cut off, even though
  // trimming would have removed this one anyway.
  std::string trailing_space = ascii + " ";
  const Case cases[] = {
      {"exactly the limit is used whole", ascii, 50'000, false},
      {"one byte more is cut", ascii + "b", 50'000, true},
      {"a cut inside a character gives it up", split_euro + "x", 49'999, true},
      {"cut bytes that are only white space still truncate", trailing_space, 50'000, true},
  };
  for (const auto& c : cases) {
    const auto text = make_detection_text(c.content);
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(text->text.size(), c.size) << c.what;
    EXPECT_EQ(text->truncated, c.truncated) << c.what;
    // Since the text points into the content, the content has to outlive it.
    EXPECT_EQ(text->text.data(), c.content.data()) << c.what << ": the text is a view, not a copy";
  }
}

// A mark at the first byte is removed, and what is left may turn out to be empty or white space,
// which gives no text at all. After leading spaces the mark is ordinary content: the spaces are
// trimmed and the mark stays.
TEST(DetectionText, ByteOrderMarkOnlyAtTheVeryStart) {
  EXPECT_EQ(make_detection_text("\xEF\xBB\xBF" "abc")->text, "abc");
  EXPECT_EQ(make_detection_text("\xEF\xBB\xBF"), std::nullopt);
  EXPECT_EQ(make_detection_text("\xEF\xBB\xBF \n"), std::nullopt);
  EXPECT_EQ(make_detection_text("  \xEF\xBB\xBF" "abc")->text, "\xEF\xBB\xBF" "abc");
  // White space is not just ASCII here: the three-byte sequence is the ideographic space, and it
  // is trimmed like the rest.
  EXPECT_EQ(make_detection_text(" \t\r\n\xE3\x80\x80 "), std::nullopt);
}

// A known extension settles the answer even when the content is empty or looks like something
// else. An unknown one falls through to the content, so "script.zzz" still becomes Python by its
// shebang.
TEST(Detect, FileNameDecidesBeforeContent) {
  EXPECT_EQ(detect("{}", "notes.py"), "python");
  EXPECT_EQ(detect("", "a.py"), "python");
  EXPECT_EQ(detect("   \n\t", std::nullopt), std::nullopt);
  EXPECT_EQ(detect("   \n\t", "notes.unknownext"), std::nullopt);
  EXPECT_EQ(detect("\xEF\xBB\xBF", std::nullopt), std::nullopt);
  EXPECT_EQ(detect("#!/usr/bin/env python3\necho hi | grep h\n", "script.zzz"), "python");
}

TEST(Detect, ShebangAnswersFromTheFirstLineOnly) {
  // Leading blank lines are trimmed before the shebang is looked for, so it may stand lower in the
  // file as long as only white space precedes it.
  EXPECT_EQ(detect("\n\n#!/usr/bin/env python3\nprint('x')\n", std::nullopt), "python");
  EXPECT_EQ(detect("#!/bin/bash\r\nls\r\n", std::nullopt), "shell");
  EXPECT_EQ(detect("#!/usr/bin/env node\n", std::nullopt), "javascript");
  // A comment above the shebang makes it the second line, where it no longer counts. Only
  // "javascript" is ruled out, as the content may still lead to another answer.
  EXPECT_NE(detect("# a comment\n#!/usr/bin/env node\n", std::nullopt), std::optional<std::string_view>("javascript"));
}

// Both views point at string literals, which live as long as the program, so the tables can hold
// them without copying.
struct Sample {
  std::string_view expected;
  std::string_view text;
};

// None of these samples starts with a shebang or comes with a name, so each is recognised by its
// content. The source is printed on failure because the expected id alone would not tell which
// sample went wrong.
TEST(Detect, NamesTypicalSources) {
  const Sample samples[] = {
      {"python",
       "import os\nimport sys\n\ndef main(argv):\n    for name in argv:\n        if os.path.isdir(name):\n"
       "            print(f\"{name} is a folder\")\n        elif name.endswith('.py'):\n"
       "            print(name)\n\nif __name__ == '__main__':\n    main(sys.argv)\n"},
      {"rust",
       "use std::collections::HashMap;\n\nfn main() {\n    let mut counts: HashMap<String, usize> = HashMap::new();\n"
       "    for word in std::env::args().skip(1) {\n        *counts.entry(word).or_insert(0) += 1;\n    }\n"
       "    println!(\"{:?}\", counts);\n}\n"},
      {"go",
       "package main\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc main() {\n\tnames := os.Args[1:]\n"
       "\tfor _, n := range names {\n\t\tfmt.Println(n)\n\t}\n\tif err := run(); err != nil {\n\t\tpanic(err)\n\t}\n}\n"},
      {"cpp",
       "#include <iostream>\n#include <vector>\n\nint main() {\n  std::vector<int> v{1, 2, 3};\n"
       "  for (const auto& x : v) {\n    std::cout << x << std::endl;\n  }\n  return 0;\n}\n"},
      {"shell",
       "set -euo pipefail\nfor f in \"$@\"; do\n  if [ -f \"$f\" ]; then\n    cat \"$f\" | grep -v '^#' >> \"$OUT\"\n"
       "  fi\ndone\necho \"done: ${OUT}\"\n"},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(detect(s.text, std::nullopt), s.expected) << s.text;
  }
}

// Real file shapes that a detector used to claim or that no detector was asked about.
TEST(Detect, CommentsTablesSelectorsAndVariables) {
  const Sample samples[] = {
      {"powershell", "# Get recent history\nfunction Get-Hist {\n  param($Count)\n  Get-History -Count $Count\n}\n"},
      {"nginx",
       "# Default server\nserver {\n    listen 80 default_server;\n    root /var/www/html;\n    index index.html;\n"
       "    location / {\n        try_files $uri $uri/ =404;\n    }\n}\n"},
      {"toml", "[package]\nname = \"x\"\nversion = \"0.1.0\"\n\n[features]\ndefault = []\n"},
      {"css", ".btn:hover,\n.btn:focus {\n  color: #fff;\n  background: red;\n  border: 0;\n  margin: 0;\n}\n"},
      {"sass", "$a: 1px\n$b: 2px"},
      {"c",
       "#include <stdio.h>\n#include \"list.h\"\n\n/* The caller requires a list that was made by list_new. */\n"
       "int list_print(const struct list *l) {\n  for (size_t i = 0; i < l->n; i++) {\n"
       "    printf(\"%d\\n\", l->items[i]);\n  }\n  return 0;\n}\n"},
      {"python", "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n"},
      {"swift",
       "final class Cell: UITableViewCell {\n    @IBOutlet var title: UILabel!\n    @IBOutlet var detail: UILabel!\n\n"
       "    @objc func reload() {\n        title.text = nil\n        detail.text = nil\n    }\n}\n"},
      // Types in doc comments, template strings and arrows give it a clear Shell score, and no Shell
      // profile matches strongly.
      {"javascript",
       "/**\n * @param {string|null} name\n * @param {Object|undefined} opts\n * @returns {Promise|void}\n */\n"
       "const run = async (name, opts) => {\n  const where = `${opts.prefix}/${name}`\n"
       "  const label = `${name}@${opts.tag}`\n  return opts.dry ? null : publish(where, label)\n}\n"
       "module.exports = run\n"},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(detect(s.text, std::nullopt), s.expected) << s.text;
  }
}

// The names größe and fläche hold letters outside ASCII, which must neither break up the words
// around them nor hide the def and __main__ lines that mark the text as Python.
TEST(Detect, UnicodeWordTextsTakeTheExactPath) {
  const std::string code =
      "def größe(wert):\n    return wert * 2\n\ndef fläche(a, b):\n    return a * b\n\n"
      "if __name__ == '__main__':\n    print(größe(3))\n";
  EXPECT_EQ(detect(code, std::nullopt), "python");
}

TEST(Detect, IsSafeToCallFromManyThreadsAtOnce) {
  const std::string text = "fn main() {\n    let v: Vec<u8> = Vec::new();\n    println!(\"{}\", v.len());\n}\n";
  // Asked once before the threads start, so this test covers repeated use of patterns that are
  // already built.
  const auto expected = detect(text, std::nullopt);
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes to its own element. No lock is needed, and the
  // results are read only after every join.
  std::vector<std::optional<std::string_view>> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop goes on changing i while the thread runs.
    // Everything else is captured by reference and stays alive until the joins.
    threads.emplace_back([&, i] { results[i] = detect(text, std::nullopt); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

// Empty or blank content alone gives no answer, while a known name still decides. Names match
// regardless of case, as RUN.BAT shows.
TEST(DetectionCommands, BodiesAndAnswers) {
  EXPECT_EQ(detect_language("", std::nullopt), std::nullopt);
  EXPECT_EQ(detect_language(" \n ", std::nullopt), std::nullopt);
  EXPECT_EQ(detect_language("", "a.py"), "python");
  EXPECT_EQ(detect_language("{}", "a.py"), "python");
  EXPECT_EQ(detect_language("#!/bin/sh\n", ""), "shell");  // an empty name matches nothing
  EXPECT_EQ(detect_by_filename("x.unknownext"), std::nullopt);
  EXPECT_EQ(detect_by_filename("RUN.BAT"), "cmd");

  // The result is written as JSON: an id becomes a quoted string, and no answer becomes the bare
  // word null, so a caller can tell it from a language.
  EXPECT_EQ(serialize_language_result("python"), "\"python\"");
  EXPECT_EQ(serialize_language_result(std::nullopt), "null");
}

}  // namespace
}  // namespace tw::langdetect
