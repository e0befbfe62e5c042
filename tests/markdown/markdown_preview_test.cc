/*
 * Checks the way from Markdown to preview HTML. `write_markdown_html` turns the text into HTML
 * with source line marks and lets raw HTML through, and `render_markdown_html` gives the sanitised
 * form. `written` runs the first step alone; its output is compared with fixed strings and, put
 * through `sanitize_preview_html`, serves as the reference for the render. Comparisons are exact,
 * so attribute order and line breaks count. Both steps take a cancel flag, and the marks come from
 * a table of line start offsets.
 */
#include "markdown/markdown_preview.h"

#include <gtest/gtest.h>

#include <string>

#include "markdown/sanitize.h"

namespace tw::markdown {
namespace {

// EXPECT_TRUE lets the test go on after a failure, so an empty string is returned instead of
// reading a result that holds no value.
std::string written(std::string_view markdown) {
  std::atomic<bool> cancel{false};
  auto html = write_markdown_html(markdown, cancel);
  EXPECT_TRUE(html.ok()) << markdown;
  return html.ok() ? *html : std::string();
}

// Lines count from 1: in `# Title\n\nBody` two line feeds precede `Body`, hence 3, and CRLF gives
// the same. List items, quotes and the paragraphs inside them have marks of their own, but table
// rows and cells do not. An ordered list writes `start` only when it is not 1. Blank lines between
// items put each text in a paragraph. Only the first word after a code fence becomes the language
// class.
TEST(MarkdownWriter, MarksEveryBlockWithItsSourceLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"# Title\n\nBody", "<h1 data-line=\"1\">Title</h1>\n<p data-line=\"3\">Body</p>\n"},
      {"# Title\r\n\r\nBody", "<h1 data-line=\"1\">Title</h1>\n<p data-line=\"3\">Body</p>\n"},
      // A lone CR ends a line for the parser, not for the editor.
      {"a\rb\n\n###### c", "<p data-line=\"1\">a\nb</p>\n<h6 data-line=\"3\">c</h6>\n"},
      {"x\n\n> q\n> r", "<p data-line=\"1\">x</p>\n<blockquote data-line=\"3\"><p data-line=\"3\">q\nr</p>\n</blockquote>\n"},
      {"3. a\n4. b", "<ol data-line=\"1\" start=\"3\">\n<li data-line=\"1\">a</li>\n<li data-line=\"2\">b</li>\n</ol>\n"},
      {"1. a", "<ol data-line=\"1\">\n<li data-line=\"1\">a</li>\n</ol>\n"},
      {"- a\n\n- b", "<ul data-line=\"1\">\n<li data-line=\"1\"><p data-line=\"1\">a</p>\n</li>\n<li data-line=\"3\"><p "
                     "data-line=\"3\">b</p>\n</li>\n</ul>\n"},
      {"```json strict\n{}\n```", "<pre data-line=\"1\"><code class=\"language-json\">{}\n</code></pre>\n"},
      {"```\nx\n```", "<pre data-line=\"1\"><code>x\n</code></pre>\n"},
      {"p\n\n    x", "<p data-line=\"1\">p</p>\n<pre data-line=\"3\"><code>x\n</code></pre>\n"},
      {"a\n\n---", "<p data-line=\"1\">a</p>\n<hr data-line=\"3\" />\n"},
      {"- [x] done\n- [ ] open", "<ul data-line=\"1\">\n<li data-line=\"1\"><input type=\"checkbox\" checked=\"\" "
                                 "disabled=\"\" /> done</li>\n<li data-line=\"2\"><input type=\"checkbox\" disabled=\"\" "
                                 "/> open</li>\n</ul>\n"},
      {"| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |",
       "<table data-line=\"1\">\n<thead>\n<tr><th align=\"left\">a</th><th align=\"center\">b</th><th "
       "align=\"right\">c</th></tr>\n</thead>\n<tbody>\n<tr><td align=\"left\">1</td><td align=\"center\">2</td><td "
       "align=\"right\">3</td></tr>\n</tbody>\n</table>\n"},
      // A table right after a paragraph, without a blank line, begins on its header row.
      {"intro\nmore\n| a |\n|---|\n| 1 |",
       "<p data-line=\"1\">intro\nmore</p>\n<table data-line=\"3\">\n<thead>\n<tr><th>a</th></tr>\n</thead>\n<tbody>\n<tr>"
       "<td>1</td></tr>\n</tbody>\n</table>\n"},
      {"x\n\n> intro\n> | a |\n> |---|",
       "<p data-line=\"1\">x</p>\n<blockquote data-line=\"3\"><p data-line=\"3\">intro</p>\n<table data-line=\"4\">\n<thead>\n"
       "<tr><th>a</th></tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n</blockquote>\n"},
  };
  for (const auto& [markdown, html] : cases) EXPECT_EQ(written(markdown), html) << markdown;
}

// Image text is flattened into `alt`: emphasis and code lose their markup, and an inner image
// leaves just its own text. An apostrophe becomes `&#x27;` in an attribute but stays as it is in
// text, while a double quote is escaped in both. Raw HTML, even a script element or an `onclick`,
// passes unchanged, so this output must not be shown before it is sanitised.
TEST(MarkdownWriter, WritesInlineElementsWithoutLineMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"*a* **b** ~~c~~ `d<`", "<p data-line=\"1\"><em>a</em> <strong>b</strong> <del>c</del> <code>d&lt;</code></p>\n"},
      {"a  \nb", "<p data-line=\"1\">a<br />\nb</p>\n"},
      {"![a *b* `c`](x.png \"T\")", "<p data-line=\"1\"><img src=\"x.png\" title=\"T\" alt=\"a b c\" /></p>\n"},
      {"![a ![b](i) c](o)", "<p data-line=\"1\"><img src=\"o\" alt=\"a b c\" /></p>\n"},
      {"<a@b.c>", "<p data-line=\"1\"><a href=\"mailto:a@b.c\">a@b.c</a></p>\n"},
      {"[x](<a b's&c> \"t\\\"\")", "<p data-line=\"1\"><a href=\"a b&#x27;s&amp;c\" title=\"t&quot;\">x</a></p>\n"},
      {"https://example.com 'q' & \"r\"", "<p data-line=\"1\">https://example.com 'q' &amp; &quot;r&quot;</p>\n"},
      {"<script>alert(1)</script>\n\nx <b onclick=y>z</b>",
       "<script>alert(1)</script>\n<p data-line=\"3\">x <b onclick=y>z</b></p>\n"},
  };
  for (const auto& [markdown, html] : cases) EXPECT_EQ(written(markdown), html) << markdown;
}

// The sanitised form differs in details: ` />` becomes `>`. The script goes together with its
// content, leaving only the line feed that followed it, and the link with a `javascript:` address
// keeps its text, loses `href` and gains `rel`. Line marks survive.
TEST(MarkdownRender, SanitisesTheWrittenHtml) {
  std::atomic<bool> cancel{false};
  EXPECT_EQ(*render_markdown_html("# Title\n\nBody", cancel), "<h1 data-line=\"1\">Title</h1>\n<p data-line=\"3\">Body</p>\n");
  EXPECT_EQ(*render_markdown_html("- [x] done", cancel),
            "<ul data-line=\"1\">\n<li data-line=\"1\"><input type=\"checkbox\" checked=\"\" disabled=\"\"> done</li>\n</ul>\n");
  EXPECT_EQ(*render_markdown_html("<script>x</script>\n\n[a](javascript:alert(1))", cancel),
            "\n<p data-line=\"3\"><a rel=\"noopener noreferrer\">a</a></p>\n");
}

// The render reads the writer's own markup without the HTML parser and gives raw HTML to the parser a
// block at a time; the result must be what the parser gives for the whole written text.
TEST(MarkdownRender, GivesWhatTheParserGivesForTheWholeWrittenText) {
  // Asks for 300 nested block quotes, so that very deep nesting is compared as well.
  std::string deep_quotes(300, '>');
  deep_quotes += " x\n";
  // Many of these leave a raw element open across blocks. In the `<div>` case the paragraph after
  // the empty line must still end up inside the element, though it is written as a separate block;
  // the unclosed `<b>` and the stray `</p>` and `</li>` likewise affect markup outside their own
  // block.
  const std::string cases[] = {
      "# T\n\nA *b* **c** ~~d~~ `e` [f](https://x/?a=1&b='2' \"t \\\"q\\\" < >\") ![g 'h'](i.png \"j\")\\\nk\n",
      "| a | b |\n|:-|-:|\n| 1 | *2* |\n\n| x |\n|---|\n",
      "- [ ] a\n- [x] b\n  1. c\n\n     d\n> e\n> ```js\r\n> f\r\n> ```\n",
      "    code\r\n    line\rline\n\n***\n\nnbsp\xC2\xA0here &nbsp; &copy; &#0; \xEF\xBF\xBD",
      "[a](javascript:alert(1)) [b](<c d>) ![x](data:image/png) <https://auto.link/x>\n",
      deep_quotes,
      "*a **b *c **d *e**f*g**h*i**\n",
      "Press <kbd>Ctrl</kbd> now\n\n<details>\n<summary>s</summary>\n\ninside\n\n</details>\n\nafter\n",
      "<div>\nopen\n\nstill *inside*\n",
      "a <b>bold\n\nnext </b> para\n\n<!-- open comment\n\nhidden\n",
      "<table><tr><td>x\n\n| a |\n|---|\n| b |\n",
      "<textarea>\n\n*x*\n\n</textarea>\n\ny\n",
      "x <form>\n\ny\n\n<form>\n\nz</form>\n",
      "a </p> b </li>\n\n- c\n\n<p>d\n\ne\n",
      "<pre>\n\nx</pre>\n\n`<pre>`\n",
      "<a href=x>1\n\n[2](y)\n\n</a>\n",
      "ctl \x01\x1B\x7F \xC2\x85 \xEF\xB7\x90 \xEF\xBF\xBE \xF4\x8F\xBF\xBF [l](u\x1B \"t\x7F\") \xEF\xB7\xB0\n",
      "| a | b |\xF3\x83:--|--:|\n",  // malformed UTF-8
  };
  std::atomic<bool> cancel{false};
  for (const std::string& markdown : cases) {
    auto rendered = render_markdown_html(markdown, cancel);
    ASSERT_TRUE(rendered.ok()) << markdown;
    // The expected text is computed, so a change in the writer moves both sides together; the
    // fixed strings in the tests above are what catches it.
    EXPECT_EQ(*rendered, sanitize_preview_html(written(markdown))) << markdown;
  }
}

// The flag is set before both calls, yet empty input succeeds with empty output. Success therefore
// does not prove that nobody cancelled; only the input with content reports it.
TEST(MarkdownRender, StopsWhenCancelled) {
  std::atomic<bool> cancel{true};
  EXPECT_EQ(*render_markdown_html("", cancel), "");
  EXPECT_EQ(render_markdown_html("x", cancel).error().message, "Cancelled");
}

// The line feeds are at offsets 2 and 6, so lines start at 0, 3 and 7; the lone CR at 4 starts
// none. The last entry equals the text length, because the text ends with a line feed.
TEST(LineStarts, CountOnlyLineFeeds) {
  EXPECT_EQ(build_line_starts("a\r\nb\rc\n"), (std::vector<std::uint32_t>{0, 3, 7}));
  std::string out;
  // Offset 6 lies between the starts 3 and 7, so it belongs to the second line. The attribute is
  // appended with its leading space, ready to follow a tag name.
  write_data_line(out, {0, 3, 7}, 6);
  EXPECT_EQ(out, " data-line=\"2\"");
}

}  // namespace
}  // namespace tw::markdown
