/*
 * Runs the XML format, minify and validate bodies on short documents, then checks that the table
 * of transformations leads from an id to a body. The XML tests call a body through BodyRun and
 * mostly flatten its outcome with outcome_text, where a failure reads "failure: " plus its
 * message; where message or level matters, they take ReplaceText or ShowMessage out of the
 * outcome. One list of faults drives all three bodies, since they must refuse the same documents
 * in the same words. The catalogue tests hold fixed counts that have to change along with the
 * table.
 */
#include "transform/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/catalogue.h"
#include "transform/run_support.h"

namespace tw::transform {
namespace {

using testing::BodyRun;
using testing::outcome_text;

// The expected text is compared with the flattened outcome, so a document that is refused shows
// its failure message in the mismatch.
struct Rewrite {
  std::string input;
  std::string expected;
};

TEST(XmlFormat, OneElementPerLineAndCharacterDataUnchanged) {
  // In the preserve cases <b/><c/> is still split, because no character data stands between the
  // two tags. The setting passes down to child elements until one says default, and it is compared
  // after references are resolved: &#112;reserve counts as preserve but is written back as it was
  // spelled.
  const Rewrite cases[] = {
      {"<a><b>hi</b></a>", "<a>\n  <b>hi</b>\n</a>"},
      {"<?xml version=\"1.0\"?>\n\n<r/>\n", "<?xml version=\"1.0\"?>\n<r/>"},
      {"<a></a>", "<a>\n</a>"},
      // Markup that directly follows text stays on the text's line.
      {"<p>word <b>x</b></p>", "<p>word <b>x</b>\n</p>"},
      {"<a xml:space=\"preserve\"> <b/><c/> </a>", "<a xml:space=\"preserve\"> <b/>\n  <c/> </a>"},
      {"<a xml:space=\"&#112;reserve\"><b> </b><c xml:space='default'> </c></a>",
       "<a xml:space=\"&#112;reserve\">\n  <b> </b>\n  <c xml:space='default'>\n  </c>\n</a>"},
      // References are character data: no line break before them, the white space around them kept.
      {"<a> &amp; <b/></a>", "<a> &amp; <b/>\n</a>"},
      {"<a><b/>&#65;<c/></a>", "<a>\n  <b/>&#65;<c/>\n</a>"},
      {"<a><b/><![CDATA[ x ]]></a>", "<a>\n  <b/><![CDATA[ x ]]></a>"},
      {"<!DOCTYPE  note [<!ELEMENT note (#PCDATA)>]>\n<!-- c --><note><?pi x?></note>",
       "<!DOCTYPE note [<!ELEMENT note (#PCDATA)>]>\n<!-- c -->\n<note>\n  <?pi x?>\n</note>"},
      {"\xEF\xBB\xBF<a/>", "<a/>"},
      {"<a  x = \"1>\"\n y='2' ><b /></a>", "<a  x = \"1>\"\n y='2' >\n  <b />\n</a>"},
      // No-break spaces are white space like any other.
      {"<a>\u00A0\u00A0<b/></a   >", "<a>\n  <b/>\n</a>"},
      {"<a>\n  <b>\n    <c>x</c>\n  </b>\n</a>", "<a>\n  <b>\n    <c>x</c>\n  </b>\n</a>"},
  };
  for (const Rewrite& c : cases) {
    // A new run for each document keeps the progress and cancel state of one case out of the next.
    BodyRun run;
    EXPECT_EQ(outcome_text(run(transform_xml_format, c.input)), c.expected) << c.input;
  }
}

TEST(XmlFormat, IndentationFollowsTheRequestAndGrowsPastItsBuffer) {
  // The third argument carries the request. Without it, as in the table above, one level is two
  // spaces.
  const Json tabs = {{"indentConfig", {{"indentMode", "tab"}}}};
  const Json four = {{"indentConfig", {{"indentMode", "spaces"}, {"indentSize", 4}}}};
  BodyRun run;
  EXPECT_EQ(outcome_text(run(transform_xml_format, "<a><b><c/></b></a>", &tabs)), "<a>\n\t<b>\n\t\t<c/>\n\t</b>\n</a>");
  EXPECT_EQ(outcome_text(run(transform_xml_format, "<a><b/></a>", &four)), "<a>\n    <b/>\n</a>");

  std::string deep, expected;
  // At two spaces a level, the innermost tags are indented by 2 * 299 = 598 spaces.
  const int depth = 300;
  for (int i = 0; i < depth; ++i) {
    deep += "<e>";
    // The root start tag opens the output, so it is the one tag with no line break before it.
    expected += (i ? "\n" : "") + std::string(2 * i, ' ') + "<e>";
  }
  // Counting down from 299 closes the innermost element first. Its end tag also gets a line of its
  // own, as an empty pair <a></a> does.
  for (int i = depth - 1; i >= 0; --i) {
    deep += "</e>";
    expected += "\n" + std::string(2 * i, ' ') + "</e>";
  }
  EXPECT_EQ(outcome_text(run(transform_xml_format, deep)), expected);
}

// White space that is an element's whole content goes too, so <c> </c> becomes <c></c>. Next to a
// reference or text it stays, as in <b> &lt; </b>, and xml:space="preserve" keeps even the line
// breaks between elements.
TEST(XmlMinify, DropsWhiteSpaceBetweenElementsOnly) {
  const Rewrite cases[] = {
      {"<?xml version=\"1.0\"?>\n<a>\n  <!-- c -->\n  <b>x</b>\n  <?p?>\n</a>",
       "<?xml version=\"1.0\"?><a><!-- c --><b>x</b><?p?></a>"},
      {"<a>\n  <b> &lt; </b>\n  <c> </c>\n</a>", "<a><b> &lt; </b><c></c></a>"},
      {"<p>one <i>two</i> three</p>", "<p>one <i>two</i> three</p>"},
      {"<a xml:space=\"preserve\">\n  <b/>\n</a>", "<a xml:space=\"preserve\">\n  <b/>\n</a>"},
  };
  for (const Rewrite& c : cases) {
    BodyRun run;
    EXPECT_EQ(outcome_text(run(transform_xml_minify, c.input)), c.expected) << c.input;
  }
  BodyRun run;
  // std::get throws if the body returned another kind of outcome, so these lines check the kind as
  // well as the message.
  auto done = std::get<ReplaceText>(run(transform_xml_minify, "<a> <b/> </a>"));
  EXPECT_EQ(done.message, "Minified XML.");
  // Input that equals its own output is still a ReplaceText; the message and the Info level tell
  // the two apart.
  auto already = std::get<ReplaceText>(run(transform_xml_minify, "<a><b/></a>"));
  EXPECT_EQ(already.message, "XML is already minified.");
  EXPECT_EQ(already.level, TransformationLevel::Info);
  auto formatted = std::get<ReplaceText>(run(transform_xml_format, "<a>\n  <b/>\n</a>"));
  EXPECT_EQ(formatted.message, "XML is already formatted.");
  EXPECT_EQ(std::get<ReplaceText>(run(transform_xml_format, "<a><b/></a>")).message, "Formatted XML.");
}

// Faults of the document as a whole carry no position. Lines and columns start at 1 and count
// characters: in the line " é & b" the & is at column 4, though é takes two bytes. Encoding faults
// count bytes from 0, so \xFF after <a> is at byte 3.
TEST(XmlValidate, EachFaultWithItsMessageAndPosition) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", "Invalid XML: document has no root element."},
      {" <!-- only --> ", "Invalid XML: document has no root element."},
      {"<a/><b/>", "Invalid XML: document has more than one root element."},
      {"<a/>text", "Invalid XML: text is not inside the root element."},
      {"<a>", "Invalid XML: one or more elements are not closed."},
      {"<![CDATA[x]]><a/>", "Invalid XML: CDATA is not inside the root element."},
      {"&amp;<a/>", "Invalid XML: entity reference is not inside the root element."},
      {"<a></b>", "Invalid XML: end tag </b> does not match start tag <a> at line 1, column 4"},
      {"<a/>\n</a>", "Invalid XML: end tag </a> has no start tag at line 2, column 1"},
      {"<a>\n  <!-- x", "Invalid XML: unclosed comment at line 2, column 3"},
      {"<a>\n é & b</a>", "Invalid XML: '&' does not begin a reference closed by ';' at line 2, column 4"},
      {"<a>&#0;</a>", "Invalid XML: character reference &#0; names no character at line 1, column 4"},
      {"<a><![CDATA[x</a>", "Invalid XML: unclosed CDATA section at line 1, column 4"},
      {"<a><?pi</a>", "Invalid XML: unclosed processing instruction at line 1, column 4"},
      {"<a><? x?></a>", "Invalid XML: processing instruction without a target at line 1, column 4"},
      {"<!DOCTYPE>", "Invalid XML: DOCTYPE without a name at line 1, column 1"},
      {"<!ELEMENT x>", "Invalid XML: unknown markup declaration after '<!' at line 1, column 1"},
      {"<1a/>", "Invalid XML: invalid element name at line 1, column 1"},
      {"<a\n  b=\"1\"", "Invalid XML: unclosed tag <a> at line 1, column 1"},
      {"<a x=\"1\" x=\"2\"/>", "Invalid XML attribute: duplicate attribute 'x' at line 1, column 10"},
      {"<r>\n<a x/></r>", "Invalid XML attribute: attribute 'x' has no value at line 2, column 4"},
      {"<a x=1/>", "Invalid XML attribute: value of attribute 'x' is not in quotes at line 1, column 6"},
      {"<a b=\"1\"c=\"2\"/>", "Invalid XML attribute: attributes must be separated by white space at line 1, column 9"},
      {"<a xml:space=\"Preserve\"/>", "Invalid XML: xml:space must be 'default' or 'preserve', found 'Preserve'."},
      {"<a xml:space=\" preserve\"/>", "Invalid XML: xml:space must be 'default' or 'preserve', found ' preserve'."},
      {"<a xml:space=\"&foo;\"/>", "Invalid xml:space value: undefined reference &foo;"},
      {std::string("<a>\xFF</a>"), "Invalid XML text encoding: invalid UTF-8 sequence at byte 3"},
  };
  for (const Case& c : cases) {
    BodyRun run;
    auto outcome = run(transform_xml_validate, c.input);
    // Stops the test here, since the std::get calls below would throw on another kind of outcome.
    ASSERT_TRUE(std::holds_alternative<ShowMessage>(outcome)) << c.input;
    EXPECT_EQ(std::get<ShowMessage>(outcome).message, c.expected) << c.input;
    // To validate, a faulty document is a result to show at Error level, whereas format and minify
    // end in a failure.
    EXPECT_EQ(std::get<ShowMessage>(outcome).level, TransformationLevel::Error);
    // Formatting and minifying fail with the same message.
    EXPECT_EQ(outcome_text(run(transform_xml_format, c.input)), "failure: " + c.expected);
    EXPECT_EQ(outcome_text(run(transform_xml_minify, c.input)), "failure: " + c.expected);
  }
}

TEST(XmlValidate, WellFormedReportsSuccessAndProgressByBytes) {
  BodyRun run;
  auto outcome = std::get<ShowMessage>(run(transform_xml_validate, "<a>x</a>"));
  EXPECT_EQ(outcome.message, "XML is well-formed.");
  EXPECT_EQ(outcome.level, TransformationLevel::Success);
  // Pairs of bytes read and bytes in total. <a>x</a> has 8 bytes, and the reader reports after <a>
  // at 3, after x at 4 and after </a> at 8.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{3, 8}, {4, 8}, {8, 8}};
  EXPECT_EQ(run.progress, expected);

  // Bytes that are not UTF-8 inside a tag pass the reader but cannot come back as text.
  EXPECT_EQ(outcome_text(run(transform_xml_format, "<a\xFF/>")),
            "failure: XML output was not valid UTF-8: invalid UTF-8 sequence at byte 2");

  BodyRun cancelled;
  // Set before the call, so even a document of one tag must notice the cancel flag.
  cancelled.cancelled = true;
  for (auto body : {transform_xml_validate, transform_xml_format, transform_xml_minify}) {
    EXPECT_EQ(outcome_text(cancelled(body, "<a/>")), "failure: Transformation cancelled.");
  }
}

TEST(Catalogue, DispatchesXmlDigestTimeAndUuidIds) {
  int built = 0;
  for (std::size_t index = 0; index < transformations().size(); ++index) {
    const std::string_view id = transformations()[index].id;
    // Picks ids by prefix. The outcome may well be a failure, as the context gets no input text
    // here; what counts is that the id reaches a body.
    if (!id.starts_with("xml.") && !id.starts_with("hash.") && !id.starts_with("checksum.") &&
        !id.starts_with("time.") && !id.starts_with("generate.")) {
      continue;
    }
    ++built;
    std::atomic<bool> cancelled{false};
    TransformationContext ctx{"1970-01-01T00:00:00Z", cancelled};
    const std::string text = outcome_text(run_transformation_body(index, ctx));
    EXPECT_EQ(text.find("not available"), std::string::npos) << id << ": " << text;
  }
  // Guards against a loop that skips everything and passes. A new id under one of the five
  // prefixes raises this number.
  EXPECT_EQ(built, 14);
}

TEST(Catalogue, EveryIdFindsItsOwnRowAndOnlyExactIdsMatch) {
  const auto table = transformations();
  ASSERT_EQ(table.size(), 82u);
  // Also proves the ids unique: of two equal ids, at least one would find the other's row.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(transformation_index(table[i].id), i) << table[i].id;
  // Near misses: empty, a bare prefix, a trailing space, other case, one letter too few or too
  // many, and "~", which sorts after all ASCII letters.
  for (std::string_view near : {"", "json", "json.format ", "JSON.format", "stats.count-word", "stats.count-wordss", "~"}) {
    EXPECT_EQ(transformation_index(near), std::nullopt) << near;
  }
}

}  // namespace
}  // namespace tw::transform
