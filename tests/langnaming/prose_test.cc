/*
 * Checks how free text gets its name and its kind. name_prose_with_kind names text recognised as
 * an e-mail by its subject or first body line, and a prompt by its role and task; other text is
 * named by its best keyword. The kind travels with the name because suggest_file_name turns it
 * into a suffix such as -email or -prompt. The keyword tests pin exact results, so a change to
 * scoring, stop words or duplicate removal shows up in them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "langnaming/keywords.h"
#include "langnaming/naming.h"
#include "langnaming/prose.h"

namespace tw::langnaming {
namespace {

constexpr std::int64_t kMarch7At0905 = 1'772'874'300'000;  // 2026-03-07 09:05:00 UTC
// The dated stem appears in just one row of this file, the blank text in the last test; the clock
// keeps that row repeatable.
const UnixMillisClock kFixedClock = [] { return kMarch7At0905; };

// Each line gets a newline, the last one too, so the position in the list is the line number that
// the header and greeting limits count.
std::string lines_of(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out += '\n';
  }
  return out;
}

std::string filler_lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "line " + std::to_string(i) + " of the notes\n";
  return out;
}

// The kind matters only when a name is expected; in rows with nullopt it is a filler value that is
// not compared.
struct NameCase {
  const char* what;
  std::string content;
  std::optional<std::string> name;
  NameKind kind;
};

void expect_names(const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    const NamedWithKind named = name_prose_with_kind(c.content);
    EXPECT_EQ(named.name, c.name) << c.what;
    // Without a name the kind has no meaning, so it is checked only when there is one.
    if (named.name) {
      EXPECT_EQ(named.kind, c.kind) << c.what;
    }
  }
}

TEST(ProseNamer, EmailsAreRecognisedAndNamedBySubjectOrFirstBodyLine) {
  // The parts add up to 79 + 2 + 19 = 100 bytes. A cut at 80 would split the é, so the name ends
  // before it, at 79 bytes.
  const std::string hundred_bytes = std::string(79, 'x') + "\xC3\xA9" + std::string(19, 'y');  // é at bytes 79-80
  // Subject cleaning makes one pass over reply prefixes and then one over bracketed tags. "Re:
  // [EXT]" loses both and is empty, so the body line is used; "[EXT] Re: Budget" has no prefix in
  // front at the first pass and keeps its "Re:". Finding the body line skips further headers and a
  // greeting, which is why "Dear Bob," gives way to "Minutes attached."
  expect_names({
      {"empty", "", std::nullopt, NameKind::kPlain},
      {"white space only", " \n\t\r\n ", std::nullopt, NameKind::kPlain},
      {"two headers, reply prefixes stripped",
       lines_of({"From: Ann", "Subject: Re: Fwd: Q3 budget", "", "The numbers are in."}), "Q3 budget",
       NameKind::kEmail},
      {"one header and no greeting is not an e-mail", lines_of({"Subject: Q3 budget", "", "The numbers are in."}),
       "Subject", NameKind::kPlain},
      {"headers after line 15 do not count",
       filler_lines(15) + lines_of({"From: Ann", "Subject: Quarterly budget"}), "notes line", NameKind::kPlain},
      {"a greeting on line 4 does not count", lines_of({"a", "b", "c", "Hi Bob,", "Thanks,"}), "Bob",
       NameKind::kPlain},
      {"greeting and sign-off, no subject: the first body line",
       lines_of({"Hi Bob,", "", "The report is attached.", "", "Thanks,", "Ann"}), "The report is attached.",
       NameKind::kEmail},
      {"greeting and an e-mail phrase", lines_of({"Hello Jo", "Can we move the review? Let me know."}),
       "Can we move the review? Let me know.", NameKind::kEmail},
      {"a long body line is cut to 80 bytes on a character boundary",
       lines_of({"Hi Bob,", hundred_bytes, "Cheers"}), std::string(79, 'x'), NameKind::kEmail},
      {"empty subject falls back to the body line",
       lines_of({"From: Ann", "To: Bob", "Subject:", "Dear Bob,", "Minutes attached."}), "Minutes attached.",
       NameKind::kEmail},
      {"a subject of only prefixes and tags falls back to the body line",
       lines_of({"From: Ann", "To: Bob", "Subject: Re: [EXT]", "Minutes attached."}), "Minutes attached.",
       NameKind::kEmail},
      {"tags are stripped after prefixes, prefixes not again",
       lines_of({"From: Ann", "To: Bob", "Subject: [EXT] Re: Budget"}), "Re: Budget", NameKind::kEmail},
      {"a tag alone", lines_of({"From: Ann", "To: Bob", "Subject: [EXT] [SECURE] Budget"}), "Budget",
       NameKind::kEmail},
      {"only the first subject line counts",
       lines_of({"From: Ann", "Date: today", "Subject: Re:", "Subject: Second", "Body text here."}),
       "Body text here.", NameKind::kEmail},
      {"an e-mail without a subject or body line is named as plain text",
       lines_of({"From: Ann Smith", "To: Bob Jones", "Date: Monday"}), "Ann Smith", NameKind::kPlain},
  });
}

// A greeting alone does not make an e-mail, so the last lines decide these two rows. With a
// sign-off the whole body line is the name; without one the same text falls to keywords and gives
// "die Lieferung".
TEST(ProseNamer, SignOffWordBoundaryIsUnicode) {
  // "Best\b" must not stop inside "Bestätigung"; with an ASCII \b the ä would end the word.
  expect_names({
      {"Bestätigung is no sign-off",
       lines_of({"Hi Jo,", "die Lieferung kommt morgen.", "Bestätigung folgt."}), "die Lieferung", NameKind::kPlain},
      {"Best is one", lines_of({"Hi Jo,", "die Lieferung kommt morgen.", "Best,", "Ann"}),
       "die Lieferung kommt morgen.", NameKind::kEmail},
  });
}

// A task is the verb plus up to four words after it, with a leading article dropped and the text
// cut at punctuation: "Create the migration plan for {{service}}; keep it short" becomes "Create
// migration plan for {{service}}". A role is cut the same way and goes in front of a creation
// task. The text must first score as a prompt, and a verb's 2 points are too few, so "Write a
// poem" is named by keyword.
TEST(ProseNamer, PromptsAreNamedByRoleAndTask) {
  expect_names({
      {"role and creation task",
       "You are a senior data engineer. Write a SQL query that lists late orders.",
       "senior data engineer Write SQL query that lists", NameKind::kPrompt},
      {"analysis task alone", "Summarize the following notes in JSON", "Summarize following notes in JSON",
       NameKind::kPrompt},
      {"a verb alone scores 2 and is no prompt", "Write a poem", "Write", NameKind::kPlain},
      {"act as, role only", lines_of({"Act as an experienced travel agent, friendly and brief.", "Plan my trip."}),
       "experienced travel agent", NameKind::kPrompt},
      {"creation task without a role",
       lines_of({"System: be concise", "Create the migration plan for {{service}}; keep it short"}),
       "Create migration plan for {{service}}", NameKind::kPrompt},
      {"a creation line with no words does not stop the walk",
       lines_of({"User: help", "Write a ;", "Generate three test cases, please"}), "Generate three test cases",
       NameKind::kPrompt},
      {"role plus creation wins over analysis",
       lines_of({"You are a reviewer", "Review the diff", "Write a summary"}), "reviewer Write summary",
       NameKind::kPrompt},
      {"a role line on line 2 earns nothing",
       lines_of({"", "You are a helpful assistant.", "Thank you for the tea."}), "helpful assistant",
       NameKind::kPlain},
      {"placeholder and list only: keywords",
       lines_of({"Shopping for {name}", "- apples", "- pears", "- plums"}), "apples", NameKind::kPlain},
  });
}

// Words end at a full stop, comma, semicolon or line break, and at most four are taken. Runs of
// white space, including tabs and the no-break space U+00A0, become one space, so the spaced row
// yields "spaced out words here" and drops "now".
TEST(ProseNamer, FirstWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"senior data engineer. Write", "senior data engineer"},
      {"one, two", "one"},
      {"a b c d e f", "a b c d"},
      {"  spaced\t out\u00A0words  here now", "spaced out words here"},
      {"semi; colon", "semi"},
      {"line\nbreak", "line"},
      {".", ""},
      {"", ""},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(first_words(text), words) << text;
}

// True means the line is kept. Matching ignores case but depends on where the words stand: "#
// License" as a heading is dropped, while "The license is MIT" stays because the word is in
// running text. The British spelling in a heading is not matched.
TEST(Keywords, LicenceLinesAreLeftOut) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"   ", true},
      {"Copyright 2024 Ann", false},
      {"  COPYRIGHT (c) Bob", false},
      {"SPDX-License-Identifier: MIT", false},
      {"Licensed under the Apache License", false},
      {"All rights reserved.", false},
      {"# License", false},
      {"## MIT LICENSE terms", false},
      {"# Licence", true},
      {"The license is MIT", true},
  };
  for (const auto& [line, kept] : cases) EXPECT_EQ(keep_prose_line(line), kept) << line;

  // Zeppelin stands only in the dropped lines, so its absence from the result shows that licence
  // lines are removed before words are scored. When no line survives, there is no keyword at all.
  EXPECT_EQ(extract_keywords(lines_of({"Copyright Zeppelin Works", "# License Zeppelin", "Gardening schedule"})),
            "Gardening schedule");
  EXPECT_EQ(extract_keywords(lines_of({"Copyright 2024", "SPDX-License-Identifier: MIT"})), std::nullopt);
  EXPECT_EQ(extract_keywords(" \n "), std::nullopt);
}

// Asks for at most four keywords and returns them best first, as they are written in the text and
// not as the folded keys used for comparison.
std::vector<std::string> surfaces(std::string_view text) {
  std::vector<std::string> out;
  for (const Keyword& k : yake_keywords(text, 4)) out.push_back(k.surface);
  return out;
}

TEST(Keywords, PinnedResults) {
  const std::string kaggle =
      "Google is acquiring data science community Kaggle. Sources tell us that Google is acquiring Kaggle, a "
      "platform that hosts data science and machine learning competitions. Details about the transaction remain "
      "somewhat vague, but given that Google is hosting its Cloud Next conference in San Francisco this week, the "
      "official announcement could come as early as tomorrow. Kaggle has about half a million data scientists on "
      "its platform. The service is the home for running data science and machine learning competitions.\n";
  // Candidates may share words: "data science", "community Kaggle" and "science community" all
  // stay, because duplicates are judged by likeness of the whole phrase. extract_keywords then
  // takes just the first entry.
  EXPECT_EQ(surfaces(kaggle), (std::vector<std::string>{"Google", "data science", "community Kaggle", "science community"}));
  EXPECT_EQ(extract_keywords(kaggle), "Google");

  // Surface form of the first occurrence, though the statistics fold case and plural.
  EXPECT_EQ(surfaces("Servers crashed at noon. The server logs showed that a server ran out of memory. "
                     "Restarting servers fixed it.")
                .front(),
            "Servers crashed");
  // Words of fewer than three characters, numbers and stop words never start or end a keyword.
  for (const std::string& k : surfaces("AI is at it again in 2024: we do go on about AI and ML and so on.")) {
    EXPECT_GE(k.size(), 3u) << k;
    EXPECT_EQ(k.find("2024"), std::string::npos) << k;
  }
  // With stop words alone no candidate can start or end, so the list is empty and the caller gets
  // no name.
  EXPECT_TRUE(surfaces("the of and to with").empty());
  // At most two words, at most four keywords.
  const std::vector<std::string> many = surfaces(
      "Quarterly planning meeting notes. Budget review for marketing, hiring plans for engineering, office "
      "relocation timeline, vendor contracts renewal and customer support staffing.");
  // The text holds far more than four usable phrases, so a count of exactly four shows that the
  // limit passed to yake_keywords is what ends the list.
  EXPECT_EQ(many.size(), 4u);
  // One space means two words, the longest keyword allowed.
  for (const std::string& k : many) EXPECT_LE(std::count(k.begin(), k.end(), ' '), 1) << k;
}

// The second text needs an explicit length because building a string from a plain literal would
// stop at the embedded NUL; 22 covers its 21 characters and the literal's closing NUL. The third
// is a three-byte character without its last byte, and the fourth has nothing but white space.
TEST(Keywords, AnyBytesAreSafe) {
  // Broken UTF-8, lone continuation bytes and control characters: a name or none, never a fault.
  const std::string texts[] = {
      "Caf\xC3 au lait \xFF\xFE Menu\x80\x80 planning",
      std::string("nul\0inside words here", 22),
      "\xE2\x82",
      "\t\v\f\r\n",
  };
  // Whether a name is found is left open here; the rule is that a name, if present, is not empty,
  // since an empty one would give a file name without a stem.
  for (const std::string& text : texts) {
    const NamedWithKind named = name_prose_with_kind(text);
    if (named.name) {
      EXPECT_FALSE(named.name->empty());
    }
  }
  EXPECT_EQ(extract_keywords("Caf\xC3 au lait \xFF\xFE Menu\x80\x80 planning"), "Menu");
}

TEST(Keywords, NearDuplicatesAreDropped) {
  // "data scientist" and "data scientists" are 0.93 alike: only the better one stays, while "data" and
  // "data scientists" (0.27) both do.
  const std::vector<Keyword> keywords = yake_keywords(
      "Data scientists love notebooks. A data scientist writes notebooks daily. Data scientists share notebooks.", 4);
  // Keys are compared instead of surfaces because they are the folded forms, so the capital of
  // "Data" at the start of a sentence does not matter. The expected order is also the ranking.
  std::vector<std::string> keys;
  for (const Keyword& k : keywords) keys.push_back(k.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"data scientists", "scientists love", "data", "love notebooks"}));
}

// Under text, or an id without a row, the detected kind picks the suffix. The email and prompt
// rows impose their own suffix but leave the name alone, so the e-mail under the prompt hint is
// still named by its subject: q3-budget-prompt.txt.
TEST(ProseNamer, KindReachesTheFileName) {
  const std::string email = lines_of({"From: Ann", "Subject: Re: Fwd: Q3 budget", "", "The numbers are in."});
  const std::string prompt = "Summarize the following notes in JSON";
  // The literals are split where a hex escape is followed by b or f, which would otherwise be read
  // as more hex digits. In the result Ü and Ä become lower case but are not reduced to ASCII.
  const std::string umlaut_email = lines_of({"From: J\xC3\xB6rg M\xC3\xBCller", "To: Team",
                                             "Subject: AW: \xC3\x9C" "berpr\xC3\xBC" "fung der \xC3\x84nderungen",
                                             "", "Hallo zusammen,"});
  struct Case {
    const char* what;
    std::string content;
    std::string hint;
    std::string filename;
  };
  const Case cases[] = {
      {"e-mail under text", email, "text", "q3-budget-email.txt"},
      {"e-mail under a language without a row", email, "latex", "q3-budget-email.txt"},
      {"the email row fixes its suffix", email, "email", "q3-budget-email.txt"},
      {"the prompt row fixes its suffix, even on an e-mail", email, "prompt", "q3-budget-prompt.txt"},
      {"prompt under text", prompt, "text", "summarize-following-notes-in-json-prompt.txt"},
      {"prompt under email", prompt, "email", "summarize-following-notes-in-json-email.txt"},
      {"a non-ASCII e-mail; AW: is no reply prefix", umlaut_email, "text",
       "aw-\xC3\xBC" "berpr\xC3\xBC" "fung-der-\xC3\xA4nderungen-email.txt"},
      {"nothing to name", "   ", "text", "vellum-07-mar-2026-0905.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest_file_name(c.content, c.hint, kFixedClock).filename, c.filename) << c.what;
}

}  // namespace
}  // namespace tw::langnaming
