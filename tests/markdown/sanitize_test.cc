/*
 * Compares the sanitiser's output, character for character, with the HTML expected for a table of
 * inputs. The same inputs, joined by badly nested ones, are then sanitised twice to check that a
 * second pass changes nothing. That matters because whoever shows the output parses it again, and
 * must arrive at the tree that was judged. Depth has a test of its own, and the attribute filter
 * is also called directly, without a document around it.
 */
#include "markdown/sanitize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::markdown {
namespace {

// Ends each expected img tag, closing bracket included. These attributes follow whatever was kept
// and replace the input's own, so loading=eager comes out as lazy.
const std::string kImg = " loading=\"lazy\" decoding=\"async\" referrerpolicy=\"no-referrer\">";
// The same for links: it is written even where href was removed, and in place of the input's
// rel=opener.
const std::string kRel = " rel=\"noopener noreferrer\">";

struct Case {
  std::string html;
  std::string sanitised;
};

// Unwanted elements go in two ways: script and style take their content along, while iframe, form
// and button leave their text, giving tuv. A dropped tfoot leaves its row in a tbody, which is
// where an HTML parser puts a bare row. A refused attribute goes without its element. The &#x09;
// case decodes to a tab, which URL parsers skip, so it still reads as a javascript link. One bad
// candidate removes the whole srcset, and /b.png is bad there although src accepts /a.png.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Elements
      {"<script>alert(1)</script><style>p{}</style>a", "a"},
      {"<iframe src=x>t</iframe><form action=y>u<button>v</button></form>", "tuv"},
      {"<!-- c --><!DOCTYPE html><?pi x?>x", "x"},
      {"<details open><summary>s</summary><kbd>k</kbd></details>", "<details open=\"\"><summary>s</summary><kbd>k</kbd></details>"},
      {"<picture><source srcset=\"a.png 1x\" media=\"(x)\" onerror=y><img src=a.png></picture>",
       "<picture><source srcset=\"a.png 1x\" media=\"(x)\"><img src=\"a.png\"" + kImg + "</picture>"},
      // Only HTML elements: an img inside svg stays an SVG element here, and goes.
      {"<svg><img src=a.png><style>s</style><script>j</script><text>t</text></svg>", "t"},
      {"<math><mi>x</mi><style>s</style></math>", "x"},
      {"<table><tfoot><tr><td>x</td></tr></tfoot></table>", "<table><tbody><tr><td>x</td></tr></tbody></table>"},
      // Attributes
      {"<div data-line=\"7\" id=x style=\"color:red\" onclick=y class=z lang=en title=t>d</div>",
       "<div data-line=\"7\" lang=\"en\" title=\"t\">d</div>"},
      {"<input type=\"checkbox\" checked=\"\" disabled=\"\" />", "<input type=\"checkbox\" checked=\"\" disabled=\"\">"},
      {"<input type=\"text\" value=\"x\">", "<input type=\"text\">"},
      {"<code class=\"language-json hl  x language- language-c++\">c</code><span class=x>s</span><code class=x>d</code>",
       "<code class=\"language-json hl  x language- language-c++\">c</code><span>s</span><code class=\"x\">d</code>"},
      {"<table><tbody><tr><td align=\"Center\">x</td><td align=\"middle\">y</td><td align=\"\">z</td></tr></tbody></table>"
       "<span align=left>s</span>",
       "<table><tbody><tr><td align=\"Center\">x</td><td>y</td><td>z</td></tr></tbody></table><span>s</span>"},
      {"<abbr title='a\"b&amp;c<'>x</abbr>", "<abbr title=\"a&quot;b&amp;c&lt;\">x</abbr>"},
      {"<p>a &amp; &lt; &nbsp;\" '</p>", "<p>a &amp; &lt; &nbsp;\" '</p>"},
      {"<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
      // URL schemes
      {"<a href=\"javascript:alert(1)\">x</a>", "<a" + kRel + "x</a>"},
      {"<a href=\" java&#x09;script:alert(1)\">x</a>", "<a" + kRel + "x</a>"},
      {"<a href=\"file:///etc/passwd\" target=_blank rel=opener>x</a>", "<a" + kRel + "x</a>"},
      {"<a href=\"https://a/\">1</a><a href=\"HTTP://A\">2</a><a href=\"mailto:a@b\">3</a><a href=\"tel:1\">4</a>"
       "<a href=\"ftp://a\">5</a>",
       "<a href=\"https://a/\"" + kRel + "1</a><a href=\"HTTP://A\"" + kRel + "2</a><a href=\"mailto:a@b\"" + kRel +
           "3</a><a href=\"tel:1\"" + kRel + "4</a><a href=\"ftp://a\"" + kRel + "5</a>"},
      {"<a href=\"#top\">1</a><a href=\"notes.md\">2</a><a href=\"http://exa mple/\">3</a>",
       "<a href=\"#top\"" + kRel + "1</a><a href=\"notes.md\"" + kRel + "2</a><a" + kRel + "3</a>"},
      {"<img src=\"data:image/png;base64,AA\" alt=a><img src=\"C:\\pictures\\a.png\">",
       "<img alt=\"a\"" + kImg + "<img" + kImg},
      {"<img src=pictures/a.png><img src=./a.png><img src=/a.png><img src=//host/a.png loading=eager>",
       "<img src=\"pictures/a.png\"" + kImg + "<img src=\"./a.png\"" + kImg + "<img src=\"/a.png\"" + kImg +
           "<img src=\"//host/a.png\"" + kImg},
      {"<img srcset=\"a.png 1x, https://x/b.png 2x\">", "<img srcset=\"a.png 1x, https://x/b.png 2x\"" + kImg},
      {"<img srcset=\"a.png 1x, /b.png 2x\"><img srcset=\"a.png 1x, data:image/png 2x\"><img srcset=\"\">"
       "<img srcset=\" , ,\"><img srcset=\"#a 1x\">",
       "<img" + kImg + "<img" + kImg + "<img" + kImg + "<img" + kImg + "<img" + kImg},
  };
  return all;
}

TEST(SanitizePreviewHtml, KeepsOnlyTheAllowedElementsAttributesAndSchemes) {
  for (const Case& c : cases()) EXPECT_EQ(sanitize_preview_html(c.html), c.sanitised) << c.html;
}

TEST(SanitizePreviewHtml, ReachesAFixedPoint) {
  std::vector<std::string> inputs;
  for (const Case& c : cases()) inputs.push_back(c.html);
  // These three make the parser rearrange the tree: a link inside a link, a form and a table
  // misplaced in a table, and a p that breaks out of svg.
  inputs.push_back("<a href=x>1<object><a href=y>2</a></object>3</a>");
  inputs.push_back("<table><caption><table><tr><td>x</table></caption><form><tr><td>y");
  inputs.push_back("<p><svg><p>z</svg><template><td>t</template><ruby>a<rt>b</ruby>");
  // Reopened formatting builds a tree deeper than the tags that bound_nesting counts.
  for (auto [divs, spans] : {std::pair{100, 600}, {200, 300}, {800, 0}}) {
    std::string misnested;
    for (int i = 0; i < divs; ++i) misnested += "<div><b>";
    // The end tag closes the i along with its span, but HTML parsing remembers the i as unfinished
    // formatting and reopens it before the next span. Each further round therefore leaves the tree
    // deeper, although the tags look balanced.
    for (int i = 0; i < spans; ++i) misnested += "<span><i></span>";
    inputs.push_back(misnested + "x");
  }
  for (const std::string& html : inputs) {
    const std::string once = sanitize_preview_html(html);
    EXPECT_EQ(sanitize_preview_html(once), once) << html;
  }
}

// The stray </span> matches no open element, so it must not lower the counted depth. Of 2000 divs,
// 512 stay elements and the excess is escaped to text.
TEST(SanitizePreviewHtml, WritesElementsNestedTooDeepAsText) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<div></span>";
  const std::string once = sanitize_preview_html(deep);
  std::size_t divs = 0;
  // Escaped tags read &lt;div&gt; and do not match, so this counts real elements.
  for (std::size_t at = once.find("<div>"); at != std::string::npos; at = once.find("<div>", at + 1)) ++divs;
  EXPECT_EQ(divs, 512u);
  EXPECT_NE(once.find("&lt;div&gt;"), std::string::npos);
  EXPECT_EQ(sanitize_preview_html(once), once);
}

// Keep here means that this filter has no objection: srcset on a link passes even with a data URL.
// The align value is compared without regard to case but is not trimmed, so " left" is removed.
TEST(MarkdownAttributeFilter, JudgesSrcsetAndAlignOnly) {
  EXPECT_EQ(markdown_attribute_filter("source", "srcset", "//cdn/a.png 2x"), AttributeVerdict::kKeep);
  EXPECT_EQ(markdown_attribute_filter("a", "srcset", "data:x"), AttributeVerdict::kKeep);
  EXPECT_EQ(markdown_attribute_filter("img", "srcset", "ftp://x/a.png"), AttributeVerdict::kRemove);
  EXPECT_EQ(markdown_attribute_filter("p", "align", "JUSTIFY"), AttributeVerdict::kKeep);
  EXPECT_EQ(markdown_attribute_filter("p", "align", " left"), AttributeVerdict::kRemove);
  EXPECT_EQ(markdown_attribute_filter("p", "title", "anything"), AttributeVerdict::kKeep);
}

}  // namespace
}  // namespace tw::markdown
