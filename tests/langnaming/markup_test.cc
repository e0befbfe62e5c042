/*
 * Checks how markup gets its names, at two depths. Three tests call a namer directly and expect
 * the raw name, with capitals and even line breaks kept, or std::nullopt when the text offers
 * nothing. The last one goes through the whole file naming, where the same kind of name comes out
 * in small letters, with hyphens and an extension.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "langnaming/markup.h"
#include "langnaming/naming.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// The sources are tried in the order of the test's name, and a blank or overlong title falls
// through to the next one. When none of them gives a name, the result is the tag name with
// attribute values, as in html-main-nav.
TEST(HtmlNamer, TitleHeadingMetaThenTags) {
  // One character over the limit. The table uses it whole for the title that must fail, and
  // substr(1) of it, 80 characters, for the one that must pass.
  const std::string long_title(81, 'T');
  const NamerCase cases[] = {
      {"title trimmed", "<html><head><title>  Quarterly Report </title></head>", "Quarterly Report"},
      {"empty title, then h1", "<title> </title><body><h1 class=\"x\">Welcome</h1>", "Welcome"},
      {"title across lines", "<TITLE>\n  Release\n  notes\n</TITLE>", "Release\n  notes"},
      {"an 81-character title does not match", "<title>" + long_title + "</title><h1>Short</h1>", "Short"},
      {"80 characters do", "<title>" + long_title.substr(1) + "</title>", long_title.substr(1)},
      {"Open Graph title", "<meta property=\"og:title\" content=\"Launch Day\">", "Launch Day"},
      {"Twitter title", "<meta name='twitter:title' content='Launch Night'>", "Launch Night"},
      {"description", "<meta name=\"description\" content=\"Price list\">", "Price list"},
      {"Open Graph description", "<meta property=\"og:description\" content=\"Menu\">", "Menu"},
      {"content-first meta is not recognised, tags decide",
       "<meta content=\"Hidden\" property=\"og:title\"><div id='main'>", "div-main"},
      {"no title: tag and attributes", "<html>\n<body id='main'>\n<nav class='nav'>", "html-main-nav"},
      {"non-ASCII title", "<title>Caf\xC3\xA9 cr\xC3\xA8me</title>", "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"nothing", "plain words", std::nullopt},
  };
  expect_namer(name_html, cases);
}

// The result is the first tag that is not skipped, followed by at most two attribute values,
// joined by hyphens. The two parts are searched separately: a value may come from a later element
// than the tag, and a text without a tag can still give "7-c". In the blank-value row class=' '
// fills the first of the two places, id='one' the second, and name='two' is no longer reached,
// which leaves a-one.
TEST(MarkupNamer, FirstTagAndTwoAttributeValues) {
  const NamerCase cases[] = {
      {"XML declaration is no tag", "<?xml version='1.0'?>\n<project name='demo'>", "project-demo"},
      {"skipped tags, any case",
       "<META charset=x><link rel=a><Script></Script><style></style><template id=\"app\">", "template-app"},
      {"eight skipped tags leave no tag part",
       "<script></script><style></style><meta><link><script></script><style></style><meta><link><div title='t'>",
       "t"},
      {"a blank value uses up one of the two", "<a class=' ' id='one' name='two'>", "a-one"},
      {"41 characters are too many", "<x id='" + std::string(41, 'v') + "' class='ok'>", "x-ok"},
      {"unquoted values are not taken", "<x id=plain>", "x"},
      {"attributes match anywhere, even inside longer names", "no tags here, data-id=\"7\" and classname='c'",
       "7-c"},
      {"namespaced tag", "  <svg:rect width='3'/>", "svg:rect"},
      {"nothing", "just text", std::nullopt},
  };
  expect_namer(markup_tag_name, cases);
}

// Front matter comes first, then headings, and only then the words that mark special documents. A
// title is taken at once, whereas a name waits for the end of the front matter, so that a title
// further down could still win. A version counts as bare only when nothing follows it: "## v1.2.0"
// is passed over, but "1.2.0 - 2024-05-01" is a name.
TEST(MarkdownNamer, FrontMatterHeadingsAndSpecialDocuments) {
  // The x's fill offsets 0 to 1,999, so the keyword begins at 2,001, just past the part that is
  // searched.
  std::string late_changelog(2'000, 'x');
  late_changelog += " changelog";
  // The euro sign takes three bytes, so a cut after 2,000 bytes would keep two of them and split
  // the character. The phrase after it lies wholly outside the part that is searched.
  std::string split_at_cut(1'998, 'x');
  split_at_cut += "\xE2\x82\xAC";  // bytes 1,998 to 2,000
  split_at_cut += "code of conduct";
  const NamerCase cases[] = {
      {"title in front matter beats headings", "---\ntitle: 'My Post'\n---\n# Other\n", "My Post"},
      {"quotes, then apostrophes, stripped", "---\ntitle: \"'Both'\"\n---\n", "Both"},
      {"an empty title goes on", "---\ntitle: \"\"\nname: kept\n---\n# Heading\n", "kept"},
      {"name only: returned on the line after the closing", "---\nname: demo\n---\n# Heading\n", "demo"},
      {"the first name stays", "---\nname: first\nname: second\n...\n", "first"},
      {"name in unclosed front matter", "---\nname: open\n# not a heading\n", "open"},
      {"Title: is case-sensitive", "---\nTitle: No\n---\n# Yes\n", "Yes"},
      {"a rule on line 1 hides headings until the next ---", "---\n# Hidden\n---\n# Seen\n", "Seen"},
      {"--- later is no front matter", "intro\n---\n# Heading\n", "Heading"},
      {"link text kept, bare versions skipped",
       "## v1.2.0\n## [1.2.0](../compare/v1.2.0) - 2024-05-01\n", "1.2.0 - 2024-05-01"},
      {"versions of many shapes", "# 2.0.0-rc1\n# v2\n# 3.1RELEASE\n# Notes\n", "Notes"},
      {"licence and copyright headings skipped", "# License\n# Copyright notice\n# Usage\n", "Usage"},
      {"backticks and attribute block", "### `parse_args()` {#api}\n", "parse_args()"},
      {"inline tags removed", "# <img src=x> Logo <b>Kit</b>\n", "Logo Kit"},
      {"a hash without a space is a heading", "#tag\n", "tag"},
      {"hashes only are ignored", "###\n", std::nullopt},
      {"changelog word", "Some notes about the changelog process.\n", "changelog"},
      {"a bracketed heading is a name", "## [Unreleased]\n", "[Unreleased]"},
      {"changelog sections, no line a heading", "notes: ## [1.0] ### Added stuff\n", "changelog"},
      {"changelog links", "see ## [ and ](http://x)\n", "changelog"},
      {"contributing guide", "We welcome contributing: open an issue first.\n", "contributing-guide"},
      {"security policy", "Report security vulnerabilities privately.\n", "security-policy"},
      {"code of conduct", "This project follows the Contributor Covenant.\n", "code-of-conduct"},
      {"a keyword after byte 2,000 does not count", late_changelog, std::nullopt},
      {"a character across byte 2,000 is left out", split_at_cut, std::nullopt},
      {"nothing", "plain text\n", std::nullopt},
  };
  expect_namer(name_markdown, cases);
}

TEST(MarkupNamers, RealisticFilesThroughTheFileName) {
  // The title and the h1 both offer a name here; the title must win although metas come before it.
  const std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
      "  <meta name=\"viewport\" content=\"width=device-width\">\n  <title>Team Offsite 2026 \xE2\x80\x93 Agenda</title>\n"
      "  <link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n  <h1>Agenda</h1>\n</body>\n</html>\n";
  // The title is not the first key of the front matter, so the lines before it have to be passed
  // over, and the heading below must not be used.
  const std::string note =
      "---\nlayout: post\ntitle: \"Migrating the billing service to Postgres 16\"\ndate: 2026-02-11\n"
      "tags: [postgres, billing]\n---\n\n# Background\n\nWe moved the billing database last week.\n";
  // The script element comes first but is skipped, and its lang value stays out of the name. The
  // tag part is template, and the two values come from the aside inside it, in the order they are
  // written: sidebar, then nav-drawer.
  const std::string component =
      "<script setup lang=\"ts\">\nimport { ref } from 'vue'\nconst open = ref(false)\n</script>\n\n"
      "<template>\n  <aside class=\"sidebar\" id=\"nav-drawer\">\n    <slot />\n  </aside>\n</template>\n";
  // The word "name" appears here as an element and not as an attribute, and the xmlns value is not
  // taken either, so just the tag is left.
  const std::string pom =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n"
      "  <artifactId>invoice-service</artifactId>\n  <name>Invoice Service</name>\n</project>\n";
  // The third field is the language hint, and it decides the extension: "markdown" gives .md, and
  // "vue" gives .vue.
  const NamedFile files[] = {
      {"HTML page with a title", page, "html", "team-offsite-2026-\xE2\x80\x93-agenda.html"},
      {"Markdown note with front matter", note, "markdown", "migrating-the-billing-service-to-postgres-16.md"},
      {"Vue component", component, "vue", "template-sidebar-nav-drawer.vue"},
      {"Maven POM: elements are no attributes", pom, "xml", "project.xml"},
  };
  expect_file_names(files);
}

}  // namespace
}  // namespace tw::langnaming
