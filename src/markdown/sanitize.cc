#include "markdown/sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/unicode.h"
#include "text/url.h"

namespace tw::markdown {
namespace {

struct Config {
  std::unordered_set<std::string_view> elements;
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> attributes;
};

const Config& config() {
  static const Config built = [] {
    Config c;
    c.elements = {"a",      "abbr",   "acronym", "area",   "article", "aside",  "b",       "bdi",     "bdo",
                  "blockquote", "br", "caption", "center", "cite",    "code",   "col",     "colgroup", "data",
                  "dd",     "del",    "details", "dfn",    "div",     "dl",     "dt",      "em",      "figcaption",
                  "figure", "footer", "h1",      "h2",     "h3",      "h4",     "h5",      "h6",      "header",
                  "hgroup", "hr",     "i",       "img",    "input",   "ins",    "kbd",     "li",      "map",
                  "mark",   "nav",    "ol",      "p",      "picture", "pre",    "q",       "rp",      "rt",
                  "rtc",    "ruby",   "s",       "samp",   "small",   "source", "span",    "strike",  "strong",
                  "sub",    "summary", "sup",    "table",  "tbody",   "td",     "th",      "thead",   "time",
                  "tr",     "tt",     "u",       "ul",     "var",     "wbr"};
    auto allow = [&c](std::initializer_list<std::string_view> elements, std::initializer_list<std::string_view> attrs) {
      for (auto e : elements) c.attributes[e].insert(attrs.begin(), attrs.end());
    };
    allow({"a"}, {"href", "hreflang", "title"});
    allow({"bdo"}, {"dir"});
    allow({"blockquote", "q"}, {"cite"});
    allow({"code"}, {"class"});
    allow({"col", "colgroup", "table", "tbody", "thead", "tr", "td", "th"}, {"align", "char", "charoff"});
    allow({"col", "colgroup"}, {"span"});
    allow({"del", "ins"}, {"cite", "datetime"});
    allow({"details"}, {"open"});
    allow({"div", "p", "h1", "h2", "h3", "h4", "h5", "h6"}, {"align"});
    allow({"hr"}, {"align", "size", "width"});
    allow({"img"}, {"align", "alt", "height", "src", "width", "title", "srcset", "sizes"});
    allow({"input"}, {"type", "checked", "disabled"});
    allow({"ol"}, {"start"});
    allow({"source"}, {"src", "srcset", "media", "type", "sizes"});
    allow({"table"}, {"summary"});
    allow({"td", "th"}, {"colspan", "headers", "rowspan"});
    allow({"th"}, {"scope"});
    return c;
  }();
  return built;
}

constexpr std::array<std::string_view, 5> kUrlSchemes = {"ftp", "http", "https", "mailto", "tel"};

bool is_void(std::string_view name) {
  static const std::unordered_set<std::string_view> voids = {"area", "base", "br",    "col",  "embed",  "hr",
                                                             "img",  "input", "link", "meta", "source", "track",
                                                             "wbr",  "basefont", "bgsound", "frame", "keygen", "param"};
  return voids.contains(name);
}

bool attribute_allowed(std::string_view element, std::string_view attribute) {
  if (attribute == "lang" || attribute == "title" || attribute == "data-line") return true;
  const auto& per = config().attributes;
  auto it = per.find(element);
  return it != per.end() && it->second.contains(attribute);
}

// An absolute URL must use one of the five schemes; a relative reference passes as written.
bool url_allowed(std::string_view value) {
  auto url = text::parse_url(value);
  if (!url) return url.error() == text::UrlError::kMissingScheme;
  return std::ranges::find(kUrlSchemes, url->scheme) != kUrlSchemes.end();
}

bool srcset_candidate_acceptable(std::string_view word) {
  if (word.starts_with("//")) return true;
  auto url = text::parse_url(word);
  if (url) return url->scheme == "http" || url->scheme == "https";
  return url.error() == text::UrlError::kMissingScheme && word.front() != '/' && word.front() != '#';
}

std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  if (!piece.data || piece.length == 0) return {};
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return name;
}

void escape(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"' && attribute) out += "&quot;";
    else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') out += "&nbsp;", ++i;
    else out += c;
  }
}

bool is_tag_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Elements whose end tag the parser implies: they never nest within their own kind without a container.
bool nests_without_end_tag(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {
      "p",     "li",    "dt",    "dd",    "rb", "rt", "rtc", "rp",   "optgroup", "option", "colgroup",
      "caption", "thead", "tbody", "tfoot", "tr", "td", "th",  "html", "head",     "body"};
  return names.contains(name) || is_void(name);
}

// The parser's scope checks walk the stack of open elements for every tag, so its time grows with the
// square of the nesting depth. Browsers stop nesting at a few hundred levels; here the start tags that
// would open elements deeper than that are written as text ("<" as "&lt;", which reads back as the same
// text wherever it is not markup), before the parser sees them.
constexpr std::size_t kMaxDepth = 512;

std::string bound_nesting(std::string_view html) {
  std::vector<std::string> open;
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < html.size(); ++i) {
    if (html[i] != '<') continue;
    const bool end = html[i + 1] == '/';
    std::size_t n = i + (end ? 2 : 1);
    const std::size_t name_start = n;
    while (n < html.size() && is_tag_name_char(html[n])) ++n;
    if (n == name_start || !((html[name_start] >= 'a' && html[name_start] <= 'z') ||
                             (html[name_start] >= 'A' && html[name_start] <= 'Z'))) {
      continue;
    }
    std::string name(html.substr(name_start, n - name_start));
    std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (nests_without_end_tag(name)) continue;
    if (end) {
      auto it = std::find(open.rbegin(), open.rend(), name);
      if (it != open.rend()) open.erase(std::prev(it.base()), open.end());
      continue;
    }
    const std::size_t close = html.find('>', n);
    if (close != std::string_view::npos && close > i && html[close - 1] == '/') continue;  // self-closing
    if (open.size() < kMaxDepth) {
      open.push_back(std::move(name));
      continue;
    }
    out.append(html.substr(copied, i - copied));
    out += "&lt;";
    copied = i + 1;
  }
  if (copied == 0) return std::string(html);
  out.append(html.substr(copied));
  return out;
}

struct GumboOutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// One parse and write. `text_only` keeps nothing but text: the last resort that is always stable.
class Pass {
 public:
  explicit Pass(bool text_only) : text_only_(text_only) {}

  std::string run(std::string_view html) {
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Each recorded parse error copies the stack of open elements: quadratic in the nesting depth.
    options.max_errors = 0;
    std::unique_ptr<GumboOutput, GumboOutputDeleter> output(gumbo_parse_with_options(&options, html.data(), html.size()));
    out_.reserve(html.size());
    write_tree(output->root);
    return std::move(out_);
  }

 private:
  struct Frame {
    const GumboNode* node;
    std::size_t next_child;
    std::string close;  // the end tag written after the children; empty for a dropped element
  };

  // Iterative: raw HTML may nest elements far deeper than a thread's stack would allow recursion.
  void write_tree(const GumboNode* root) {
    std::vector<Frame> stack;
    stack.push_back({root, 0, {}});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector* children = top.node->type == GUMBO_NODE_DOCUMENT ? &top.node->v.document.children
                                                                          : &top.node->v.element.children;
      if (top.next_child >= children->length) {
        if (!top.close.empty()) --depth_;
        out_ += top.close;
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          escape(out_, child->v.text.text, false);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          if (auto close = open_element(child)) {
            if (!close->empty()) ++depth_;
            stack.push_back({child, 0, std::move(*close)});
          }
          break;
        default:
          break;  // comments and document types
      }
    }
  }

  // Writes the start tag of an allowed element; answers the end tag to write after the children, or
  // none when the children are not to be written at all.
  std::optional<std::string> open_element(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    const std::string name = element_name(element);
    if (name == "script" || name == "style") return std::nullopt;
    // The parser's reconstruction of mis-nested formatting can build a tree deeper than its source: past
    // the depth that bound_nesting lets through, only text is written, so that a second reading keeps it.
    const bool allowed = !text_only_ && depth_ < kMaxDepth && element.tag_namespace == GUMBO_NAMESPACE_HTML &&
                         config().elements.contains(name);
    if (!allowed) return std::string();
    out_ += '<';
    out_ += name;
    write_attributes(name, element.attributes);
    out_ += '>';
    if (is_void(name)) return std::nullopt;
    // The parser drops one line feed right after <pre>; writing one keeps a leading line feed of the text.
    if (name == "pre" && element.children.length > 0) {
      const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n') {
        out_ += '\n';
      }
    }
    return "</" + name + ">";
  }

  void write_attributes(const std::string& element, const GumboVector& attributes) {
    for (unsigned i = 0; i < attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
      if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
      const std::string_view name = attribute->name;
      const std::string_view value = attribute->value;
      if (!attribute_allowed(element, name)) continue;
      if ((name == "href" || name == "src") && !url_allowed(value)) continue;
      if (markdown_attribute_filter(element, name, value) == AttributeVerdict::kRemove) continue;
      write_attribute(name, value);
    }
    if (element == "img") {
      write_attribute("loading", "lazy");
      write_attribute("decoding", "async");
      write_attribute("referrerpolicy", "no-referrer");
    } else if (element == "a") {
      write_attribute("rel", "noopener noreferrer");
    }
  }

  void write_attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    escape(out_, value, true);
    out_ += '"';
  }

  bool text_only_;
  std::size_t depth_ = 0;  // allowed elements open in the output
  std::string out_;
};

}  // namespace

AttributeVerdict markdown_attribute_filter(std::string_view element, std::string_view attribute,
                                           std::string_view value) {
  if (attribute == "srcset" && (element == "img" || element == "source")) {
    bool any = false;
    std::size_t start = 0;
    while (start <= value.size()) {
      const std::size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view word = text::first_word(value.substr(start, comma - start));
      if (!word.empty()) {
        if (!srcset_candidate_acceptable(word)) return AttributeVerdict::kRemove;
        any = true;
      }
      start = comma + 1;
    }
    return any ? AttributeVerdict::kKeep : AttributeVerdict::kRemove;
  }
  if (attribute == "align") {
    std::string lowered(value);
    std::ranges::transform(lowered, lowered.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const bool known = lowered == "left" || lowered == "right" || lowered == "center" || lowered == "justify";
    return known ? AttributeVerdict::kKeep : AttributeVerdict::kRemove;
  }
  return AttributeVerdict::kKeep;
}

std::string sanitize_preview_html(std::string_view html) {
  // Taking elements out can leave markup that the parser builds differently when it reads it again (a
  // row whose section was dropped, links nested through a dropped element). Passing the output until it
  // no longer changes makes the result a fixed point.
  constexpr int kMaxPasses = 4;
  std::string current = Pass(false).run(bound_nesting(html));
  for (int pass = 1; pass < kMaxPasses; ++pass) {
    std::string next = Pass(false).run(current);
    if (next == current) return current;
    current = std::move(next);
  }
  return Pass(true).run(current);
}

}  // namespace tw::markdown
