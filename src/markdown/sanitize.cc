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
#include "text/utf8.h"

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

void write_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  escape(out, value, true);
  out += '"';
}

void write_attribute_if_allowed(std::string& out, std::string_view element, std::string_view name,
                                std::string_view value) {
  if (!attribute_allowed(element, name)) return;
  if ((name == "href" || name == "src") && !url_allowed(value)) return;
  if (markdown_attribute_filter(element, name, value) == AttributeVerdict::kRemove) return;
  write_attribute(out, name, value);
}

void write_forced_attributes(std::string& out, std::string_view element) {
  if (element == "img") {
    write_attribute(out, "loading", "lazy");
    write_attribute(out, "decoding", "async");
    write_attribute(out, "referrerpolicy", "no-referrer");
  } else if (element == "a") {
    write_attribute(out, "rel", "noopener noreferrer");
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

// Calls `too_deep(i)` for the "<" at `i` of each start tag that would open an element past kMaxDepth,
// while it answers true.
template <class TooDeep>
void scan_nesting(std::string_view html, TooDeep&& too_deep) {
  std::vector<std::string> open;
  for (std::size_t i = html.find('<'); i != std::string_view::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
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
    if (!too_deep(i)) return;
  }
}

std::string bound_nesting(std::string_view html) {
  std::string out;
  std::size_t copied = 0;
  scan_nesting(html, [&](std::size_t i) {
    out.append(html.substr(copied, i - copied));
    out += "&lt;";
    copied = i + 1;
    return true;
  });
  if (copied == 0) return std::string(html);
  out.append(html.substr(copied));
  return out;
}

bool nests_too_deep(std::string_view html) {
  bool found = false;
  scan_nesting(html, [&found](std::size_t) {
    found = true;
    return false;
  });
  return found;
}

struct GumboOutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// One parse and write. `text_only` keeps nothing but text: the last resort that is always stable.
class Pass {
 public:
  explicit Pass(bool text_only) : text_only_(text_only) {}

  std::string run(std::string_view html) {
    const auto output = parse(html);
    out_.reserve(html.size());
    write_tree(output->root);
    return std::move(out_);
  }

  // Parses `html` followed by an element of no meaning, and answers the output only when that element
  // lands, empty, as the last child of the root: then the parse left no element open, no formatting to
  // reopen, no tokenizer state and no table around it, and whatever follows is read as if alone.
  std::optional<std::string> run_closed(std::string_view html) {
    constexpr std::string_view kEnd = "<tw-end></tw-end>";
    std::string input;
    input.reserve(html.size() + kEnd.size());
    input.append(html).append(kEnd);
    const auto output = parse(input);
    const GumboVector& children = output->root->v.element.children;
    if (children.length == 0) return std::nullopt;
    const auto* last = static_cast<const GumboNode*>(children.data[children.length - 1]);
    if (last->type != GUMBO_NODE_ELEMENT || last->parse_flags != GUMBO_INSERTION_NORMAL ||
        last->v.element.children.length != 0 || element_name(last->v.element) != "tw-end") {
      return std::nullopt;
    }
    out_.reserve(input.size());
    write_tree(output->root);
    return std::move(out_);
  }

 private:
  static std::unique_ptr<GumboOutput, GumboOutputDeleter> parse(std::string_view html) {
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Each recorded parse error copies the stack of open elements: quadratic in the nesting depth.
    options.max_errors = 0;
    return std::unique_ptr<GumboOutput, GumboOutputDeleter>(gumbo_parse_with_options(&options, html.data(), html.size()));
  }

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
      write_attribute_if_allowed(out_, element, attribute->name, attribute->value);
    }
    write_forced_attributes(out_, element);
  }

  bool text_only_;
  std::size_t depth_ = 0;  // allowed elements open in the output
  std::string out_;
};

// The Markdown writer's own markup (its elements, double-quoted attributes, the five references it
// writes), rewritten as a parser pass would write it, without the parser. It takes only markup that the
// parser builds exactly as written: each element where its content model has it, every end tag closing
// the innermost element. Anything else is refused, and the caller then lets the parser read it all.
class OwnMarkup {
 public:
  explicit OwnMarkup(std::string& out) : out_(out) {}

  bool rewrite(std::string_view html) {
    html_ = html;
    at_ = 0;
    stack_.clear();
    while (at_ < html_.size()) {
      const std::size_t lt = html_.find('<', at_);
      const std::size_t text_end = lt == std::string_view::npos ? html_.size() : lt;
      if (text_end > at_ && !text(html_.substr(at_, text_end - at_))) return false;
      at_ = text_end;
      if (at_ == html_.size()) break;
      if (!(at_ + 1 < html_.size() && html_[at_ + 1] == '/' ? end_tag() : start_tag())) return false;
    }
    return stack_.empty();
  }

 private:
  enum class Holds { kFlow, kPhrasing, kText, kItems, kSections, kRows, kCells, kCode, kNothing };
  enum class Is { kBlock, kInline, kItem, kSection, kRow, kCell };
  struct Element {
    std::string_view name;
    Is is;
    Holds holds;
  };

  static const Element* element(std::string_view name) {
    static constexpr Element kElements[] = {
        {"p", Is::kBlock, Holds::kPhrasing},      {"h1", Is::kBlock, Holds::kPhrasing},
        {"h2", Is::kBlock, Holds::kPhrasing},     {"h3", Is::kBlock, Holds::kPhrasing},
        {"h4", Is::kBlock, Holds::kPhrasing},     {"h5", Is::kBlock, Holds::kPhrasing},
        {"h6", Is::kBlock, Holds::kPhrasing},     {"blockquote", Is::kBlock, Holds::kFlow},
        {"pre", Is::kBlock, Holds::kCode},        {"ol", Is::kBlock, Holds::kItems},
        {"ul", Is::kBlock, Holds::kItems},        {"hr", Is::kBlock, Holds::kNothing},
        {"table", Is::kBlock, Holds::kSections},  {"li", Is::kItem, Holds::kFlow},
        {"thead", Is::kSection, Holds::kRows},    {"tbody", Is::kSection, Holds::kRows},
        {"tr", Is::kRow, Holds::kCells},          {"th", Is::kCell, Holds::kPhrasing},
        {"td", Is::kCell, Holds::kPhrasing},      {"em", Is::kInline, Holds::kPhrasing},
        {"strong", Is::kInline, Holds::kPhrasing}, {"del", Is::kInline, Holds::kPhrasing},
        {"a", Is::kInline, Holds::kPhrasing},     {"code", Is::kInline, Holds::kText},
        {"img", Is::kInline, Holds::kNothing},    {"br", Is::kInline, Holds::kNothing},
        {"input", Is::kInline, Holds::kNothing},
    };
    for (const Element& e : kElements)
      if (e.name == name) return &e;
    return nullptr;
  }

  Holds holder() const { return stack_.empty() ? Holds::kFlow : stack_.back()->holds; }

  static bool fits(const Element& child, Holds parent) {
    switch (parent) {
      case Holds::kFlow: return child.is == Is::kBlock || child.is == Is::kInline;
      case Holds::kPhrasing: return child.is == Is::kInline;
      case Holds::kItems: return child.is == Is::kItem;
      case Holds::kSections: return child.is == Is::kSection;
      case Holds::kRows: return child.is == Is::kRow;
      case Holds::kCells: return child.is == Is::kCell;
      case Holds::kCode: return child.name == "code";
      case Holds::kText:
      case Holds::kNothing: return false;
    }
    return false;
  }

  // The length of the character at `i` (valid UTF-8) when the parser reads it as U+FFFD: controls other
  // than white space, C1 controls and noncharacters.
  static std::size_t replaced_length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    const unsigned char c = b(0);
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\f' || c == '\r' ? 0 : 1;
    if (c == 0x7F) return 1;
    if (c == 0xC2) return b(1) <= 0x9F ? 2 : 0;
    if (c == 0xEF) return (b(1) == 0xB7 && b(2) >= 0x90 && b(2) <= 0xAF) || (b(1) == 0xBF && b(2) >= 0xBE) ? 3 : 0;
    if (c >= 0xF0) return (b(1) & 0x0F) == 0x0F && b(2) == 0xBF && b(3) >= 0xBE ? 4 : 0;
    return 0;
  }

  // Text decoded as the parser reads it (line breaks as LF), into `decoded_`.
  bool decode(std::string_view text) {
    decoded_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\0') return false;
      if (c == '\r') {
        if (i + 1 >= text.size() || text[i + 1] != '\n') decoded_ += '\n';
        continue;
      }
      if (const std::size_t length = replaced_length(text, i)) {
        decoded_ += "\xEF\xBF\xBD";
        i += length - 1;
        continue;
      }
      if (c != '&') {
        decoded_ += c;
        continue;
      }
      static constexpr std::pair<std::string_view, char> kReferences[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}};
      bool known = false;
      for (const auto& [reference, value] : kReferences) {
        if (text.substr(i, reference.size()) == reference) {
          decoded_ += value;
          i += reference.size() - 1;
          known = true;
          break;
        }
      }
      if (!known) return false;
    }
    return true;
  }

  bool text(std::string_view text) {
    const Holds h = holder();
    if (h == Holds::kCode) return false;  // the parser would drop a line feed right after <pre>
    if (h == Holds::kItems || h == Holds::kSections || h == Holds::kRows || h == Holds::kCells) {
      // Only white space stays where it is between rows and cells; other text moves out of a table.
      if (text.find_first_not_of(" \t\n\f\r") != std::string_view::npos) return false;
    }
    if (!decode(text)) return false;
    escape(out_, decoded_, false);
    return true;
  }

  bool end_tag() {
    const std::size_t start = at_ + 2;
    std::size_t n = start;
    while (n < html_.size() && is_tag_name_char(html_[n])) ++n;
    if (n >= html_.size() || html_[n] != '>' || stack_.empty() || stack_.back()->name != html_.substr(start, n - start)) {
      return false;
    }
    out_ += "</";
    out_ += stack_.back()->name;
    out_ += '>';
    stack_.pop_back();
    at_ = n + 1;
    return true;
  }

  bool start_tag() {
    constexpr std::size_t kMaxOwnDepth = 256;  // far below the depth at which the sanitiser writes only text
    std::size_t n = at_ + 1;
    while (n < html_.size() && is_tag_name_char(html_[n])) ++n;
    const Element* e = element(html_.substr(at_ + 1, n - at_ - 1));
    if (!e || !fits(*e, holder()) || stack_.size() >= kMaxOwnDepth) return false;
    if (e->name == "a" && std::ranges::any_of(stack_, [](const Element* open) { return open->name == "a"; })) {
      return false;
    }
    out_ += '<';
    out_ += e->name;
    while (n < html_.size() && html_[n] == ' ' && n + 1 < html_.size() && html_[n + 1] != '/') {
      const std::size_t name_start = n + 1;
      std::size_t eq = name_start;
      while (eq < html_.size() && ((html_[eq] >= 'a' && html_[eq] <= 'z') || html_[eq] == '-')) ++eq;
      if (eq == name_start || html_.substr(eq, 2) != "=\"") return false;
      const std::size_t close = html_.find('"', eq + 2);
      if (close == std::string_view::npos || !decode(html_.substr(eq + 2, close - eq - 2))) return false;
      write_attribute_if_allowed(out_, e->name, html_.substr(name_start, eq - name_start), decoded_);
      n = close + 1;
    }
    write_forced_attributes(out_, e->name);
    out_ += '>';
    const bool empty = e->holds == Holds::kNothing;
    if (empty && html_.substr(n, 2) == " /") n += 2;
    if (n >= html_.size() || html_[n] != '>') return false;
    at_ = n + 1;
    if (!empty) stack_.push_back(e);
    return true;
  }

  std::string& out_;
  std::string_view html_;
  std::size_t at_ = 0;
  std::vector<const Element*> stack_;
  std::string decoded_;
};

bool mentions_form(std::string_view html) {
  // A form the parser leaves open without its element changes how a later "<form>" or "<p>" is read.
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    std::string name(html.substr(at + 1, 7));
    std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (name.starts_with("form") || name.starts_with("isindex")) return true;
  }
  return false;
}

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

std::string sanitize_written_html(std::string_view html, std::span<const WrittenBlock> blocks) {
  const auto whole = [html] { return sanitize_preview_html(html); };
  // The parser reads malformed UTF-8 as replacement characters; such text is left to it.
  if (blocks.empty() || blocks.front().begin != 0 || !text::is_valid_utf8(html)) return whole();
  const bool any_raw = std::ranges::any_of(blocks, [](const WrittenBlock& b) { return b.raw; });
  if (any_raw && nests_too_deep(html)) return whole();
  const auto end_of = [&](std::size_t block) { return block < blocks.size() ? blocks[block].begin : html.size(); };
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  OwnMarkup own(out);
  for (std::size_t i = 0; i < blocks.size();) {
    const std::size_t begin = blocks[i].begin;
    if (!blocks[i].raw) {
      if (!own.rewrite(html.substr(begin, end_of(i + 1) - begin))) return whole();
      ++i;
      continue;
    }
    // Raw HTML is read by the parser, over as few blocks as leave nothing open behind them; what runs
    // to the end has nothing after it to change. The second reading proves the result a fixed point.
    std::size_t j = i + 1;
    for (;;) {
      const std::string_view span = html.substr(begin, end_of(j) - begin);
      if (j == blocks.size()) {
        std::string once = Pass(false).run(span);
        if (Pass(false).run(once) != once) return whole();
        out += once;
        break;
      }
      if (auto once = mentions_form(span) ? std::nullopt : Pass(false).run_closed(span)) {
        const auto twice = Pass(false).run_closed(*once);
        if (!twice || *twice != *once) return whole();
        out += *once;
        break;
      }
      j = std::min(blocks.size(), i + 2 * (j - i));
    }
    i = j;
  }
  return out;
}

}  // namespace tw::markdown
