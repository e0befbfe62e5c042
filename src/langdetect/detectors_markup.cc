// Early detectors for markup and templates: PHP, Svelte, Vue, HTML, XML.
#include <algorithm>
#include <array>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// The enumerators are indices into kSources and must stand in the same order as its entries. A
// source added in one place and not at the same position in the other shifts the later lookups to
// the wrong regex without a compile error.
enum MarkupPattern : std::size_t {
  kPhpOpenTag,
  kPhpAssignment,
  kPhpEcho,
  kSvelteScriptLine,
  kHtmlTemplateBlock,
  kHtmlRune,
  kHtmlDirective,
  kHtmlDoctype,
  kHtmlRoot,
  kXmlPhpTag,
  kXmlNamespace,
  kXmlComment,
  kXmlRoot,
  kXmlOpenTag,
  kXmlCloseTag,
  kMarkupPatternCount,
};

constexpr std::array<std::string_view, kMarkupPatternCount> kSources = {
    R"~((?m)^<\?php\b)~",
    R"~(\$\w+\s*=)~",
    R"~(\becho\s)~",
    R"~(^(const|let|var|type|interface|function|class|export|import|async\s+function)\b)~",
    R"~(\{#\w+)~",
    R"~(\$(state|derived|effect)\()~",
    R"~(\bv-if=|\bv-for=|\bv-model=)~",
    R"~((?i)^<!doctype\s+html)~",
    R"~((?i)^<html[\s>])~",
    R"~(<\?(php|=)\b)~",
    R"~(\bxmlns\s*=)~",
    // Comments, shortest first, with the white space after them.
    R"~(<!--(?s:.)*?-->\s*)~",
    R"~(^<([a-zA-Z_][\w:.\-]*))~",
    R"~(<[a-zA-Z_][\w:.\-]*)~",
    R"~(</[a-zA-Z_][\w:.\-]*)~",
};

// The lowest weight here equals the threshold of 2 in looks_like_svelte, so a single marker is
// enough to decide. Lowering a weight to 1 would make that marker need a second one.
constexpr std::array<WeightedSource, 9> kSvelteMarkers = {{
    {R"~(\{#(if|each|await|snippet|key)[}\s])~", 3},
    {R"~(\{:(else|then|catch)[}\s])~", 3},
    {R"~(\{/(if|each|await|snippet|key)\})~", 3},
    {R"~(<script\s+(context="module"|lang="ts")[^>]*>)~", 3},
    {R"~(\b(bind:|on:|use:|transition:|animate:|let:|class:)[a-zA-Z\-]+=)~", 2},
    {R"~(\$(state|derived|effect|props)\()~", 4},
    {R"~((?m)^\s*\$:\s+)~", 4},
    {R"~(<slot[\s>])~", 2},
    {R"~(\{@(html|render|debug|const)\s+)~", 2},
}};

// Against the threshold of 4 in looks_like_vue, a template tag decides alone, while a setup script
// (3) or a directive (2) needs company: 3 + 2 or 2 + 2 passes.
constexpr std::array<WeightedSource, 7> kVueMarkers = {{
    {R"~(<template[\s>])~", 4},
    {R"~(\b(v-if|v-else-if|v-else|v-show|v-for|v-on:|v-bind:|v-model|v-slot)[=>\s])~", 2},
    {R"~(@(click|submit|input|change|keyup|keydown)=)~", 2},
    {R"~(:(class|style|value|disabled|key)=)~", 2},
    {R"~(<script\s+setup[^>]*>)~", 3},
    {R"~(\b(defineProps|defineEmits|defineExpose)\s*\()~", 2},
    {R"~(\b(ref|reactive|computed|watch|onMounted)\s*\()~", 2},
}};

constexpr std::array<std::string_view, 19> kHtmlTagNames = {
    "head",  "body",   "div",   "span",    "script", "style",  "meta",   "link", "form", "input",
    "button", "table", "section", "article", "nav",   "footer", "header", "main", "aside",
};

// Root element names that looks_like_xml refuses. They must be in lower case, because the root
// name is lowered before the search.
constexpr std::array<std::string_view, 36> kHtmlRootNames = {
    "html", "head",  "body", "div", "span", "p",  "a",  "script", "style", "link",    "meta",    "title",
    "form", "input", "button", "table", "ul", "ol", "li", "h1",   "h2",    "h3",      "h4",      "h5",
    "h6",   "img",   "br",   "hr",  "section", "article", "nav", "footer", "header", "main", "aside", "template",
};

// The patterns are compiled on the first call and kept in a function-local static, so the returned
// reference stays usable after the call and concurrent first calls compile once.
const Regex& pattern(MarkupPattern which) {
  static const auto compiled = compile_detector_patterns("markup", kSources);
  return *compiled[which];
}

// The character after the name must be white space or ">", which keeps "<head" from matching
// inside "<header>".
std::string html_tag_source(std::string_view name) { return "(?i)<" + std::string(name) + R"([\s>])"; }

const WeightedList& svelte_markers() {
  static const WeightedList compiled = compile_weighted("svelte", kSvelteMarkers);
  return compiled;
}

const WeightedList& vue_markers() {
  static const WeightedList compiled = compile_weighted("vue", kVueMarkers);
  return compiled;
}

const std::vector<std::unique_ptr<Regex>>& html_tag_patterns() {
  static const auto compiled = [] {
    std::vector<std::string> sources;
    for (std::string_view name : kHtmlTagNames) sources.push_back(html_tag_source(name));
    // The views are taken after the last push_back, since a growing vector would move the strings
    // and leave the views dangling.
    const std::vector<std::string_view> views(sources.begin(), sources.end());
    return compile_detector_patterns("html", views);
  }();
  return compiled;
}

bool has_xml_declaration(std::string_view text) { return text.starts_with("<?xml"); }

}  // namespace

// Lists the sources of the tables above together with the generated tag sources, built by the same
// html_tag_source that the compiled patterns use. A new pattern table has to be appended here as
// well to be listed.
void detail::add_markup_pattern_sources(std::vector<std::string>& out) {
  out.insert(out.end(), kSources.begin(), kSources.end());
  for (const WeightedSource& m : kSvelteMarkers) out.emplace_back(m.source);
  for (const WeightedSource& m : kVueMarkers) out.emplace_back(m.source);
  for (std::string_view name : kHtmlTagNames) out.push_back(html_tag_source(name));
}

// Counts different tag names, not occurrences: "<div><div>" gives 1 and "<div><span>" gives 2.
std::size_t count_tag_hits(std::string_view text) {
  const Subject subject = Subject::of(text);
  std::size_t hits = 0;
  for (const auto& tag : html_tag_patterns()) {
    if (tag->is_match(subject)) ++hits;
  }
  return hits;
}

bool looks_like_php(std::string_view text, bool) {
  const Subject subject = Subject::of(text);
  if (pattern(kPhpOpenTag).is_match(subject)) return true;
  // A short open tag is weak evidence, so it also needs a variable assignment or an echo, as in
  // "<? $x = 1". The XML declaration is excluded because it begins with the same two characters.
  if (text.starts_with("<?") && !has_xml_declaration(text)) {
    return pattern(kPhpAssignment).is_match(subject) || pattern(kPhpEcho).is_match(subject);
  }
  return false;
}

bool looks_like_svelte(std::string_view text, bool) {
  if (text.empty()) return false;
  const Subject subject = Subject::of(text);
  if (text.front() != '<') {
    // Text that does not open with a tag has to contain a block opener to go on. Two or more
    // script-like lines among the sampled ones then mark it as plain script that merely contains
    // "{#".
    if (text.find("{#") == std::string_view::npos) return false;
    const auto lines = nonblank_lines_skip_c_comments(text, 5);
    if (count_matching_lines(lines, pattern(kSvelteScriptLine), subject) >= 2) return false;
  }
  return svelte_markers().sum(subject) >= 2;
}

bool looks_like_vue(std::string_view text, bool) {
  if (text.empty() || text.front() != '<') return false;
  return vue_markers().sum(Subject::of(text)) >= 4;
}

bool looks_like_html(std::string_view text, bool) {
  if (has_xml_declaration(text)) return false;
  const Subject subject = Subject::of(text);
  // The three template checks come before the doctype and root checks, so a page with a doctype is
  // still refused when it contains a block opener, a rune call or a Vue directive.
  if (pattern(kHtmlTemplateBlock).is_match(subject)) return false;
  if (pattern(kHtmlRune).is_match(subject)) return false;
  if (pattern(kHtmlDirective).is_match(subject)) return false;
  if (pattern(kHtmlDoctype).is_match(subject)) return true;
  if (pattern(kHtmlRoot).is_match(subject)) return true;
  // Without a doctype or an html root, two different names from kHtmlTagNames are required.
  return !text.empty() && text.front() == '<' && count_tag_hits(text) >= 2;
}

bool looks_like_xml(std::string_view text, bool) {
  if (has_xml_declaration(text)) return true;
  if (text.empty() || text.front() != '<') return false;
  const Subject subject = Subject::of(text);
  if (pattern(kXmlPhpTag).is_match(subject)) return false;
  if (pattern(kXmlNamespace).is_match(subject)) return true;
  if (text.starts_with("<!--")) {
    std::string rest;
    std::size_t kept = 0;
    // Copies the stretches between comments into rest: each one runs from the end of the previous
    // comment to the start of the next, and the tail follows after the loop. "<!-- a --> <note/>"
    // leaves "<note/>", which opens with "<" and is accepted.
    for (const MatchRange& comment : pattern(kXmlComment).find_all(subject)) {
      rest.append(text.substr(kept, comment.begin - kept));
      kept = comment.end;
    }
    rest.append(text.substr(kept));
    const std::string_view remaining = trim(rest);
    if (!remaining.empty() && remaining.front() == '<') return true;
  }
  // The root pattern is anchored at the start of the text and needs a name directly after "<", so
  // text opening with "<!" or "<?" yields no root and is refused here.
  const auto root = pattern(kXmlRoot).first_group(subject);
  if (!root) return false;
  const std::string name = to_lower(*root);
  if (std::find(kHtmlRootNames.begin(), kHtmlRootNames.end(), name) != kHtmlRootNames.end()) return false;
  // A colon in the root name is a namespace prefix, which decides without looking at the rest of
  // the text.
  if (name.find(':') != std::string::npos) return true;
  // Counting stops at two, as more would not change the answer. "<note><to>x</to></note>" passes
  // with two opening tags and a closing one, while "<note/>" has one opening tag and fails.
  return count_up_to(pattern(kXmlOpenTag), subject, 2) >= 2 && pattern(kXmlCloseTag).is_match(subject);
}

}  // namespace tw::langdetect
