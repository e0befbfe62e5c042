/*
 * Checks the syntax and nesting of XML and rewrites it indented or minified, in one pass without
 * building a tree. walk_xml_events pulls events from an XmlReader, applies the rules that span
 * events, and passes what survives to an XmlWriter; validation runs the same walk with no writer.
 * Events are views into the input text, which must outlive them. The reader's stack of open names
 * and the walk's stack of OpenElement grow and shrink on the same events, so they describe the
 * same elements. Errors travel as optional strings, where no value means success.
 */
#include "transform/xml.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "transform/indent.h"
#include "transform/white_space.h"

namespace tw::transform {
namespace {

// An empty-element tag has its own kind because no End follows it, so nothing is pushed for it.
// References are split from Text so that the walk can tell when white space stands next to one.
enum class XmlEventKind {
  Start,
  End,
  Empty,
  Text,
  CData,
  Comment,
  Declaration,
  ProcessingInstruction,
  DocType,
  Reference,
  EndOfInput,
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::EndOfInput;
  // Start and empty-element tags: what stands between "<" and ">" or "/>"; end tags and references:
  // the name; text: the raw bytes; the others: what stands between their delimiters.
  std::string_view content;
  std::string_view name;  // start and empty-element tags
};

// Works on single bytes: every byte of 0x80 and above is accepted, so the bytes of a multi-byte
// UTF-8 character stay together in a name.
bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
// Narrower than white_space_length: markup is separated by these four characters only, while blank
// text is judged by the Unicode set.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "<what> at line L, column C", with lines and characters counted from 1.
std::string describe_at(std::string_view doc, std::size_t offset, std::string_view what) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < doc.size(); ++i) {
    if (doc[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Continuation bytes are skipped so that a column counts characters: in "é<" the "<" at byte
  // offset 2 is column 2.
  std::size_t column = 1;
  for (std::size_t i = line_start; i < offset && i < doc.size(); ++i) {
    if ((static_cast<unsigned char>(doc[i]) & 0xC0) != 0x80) ++column;
  }
  return std::string(what) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the first malformed UTF-8 sequence starts, if any.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = text::utf8_sequence_length(bytes, i);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

// The value of a character reference's digits ("#65", "#x41"), or none when it names no character.
std::optional<char32_t> character_reference_value(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // The cap of eight digits keeps `value` within 32 bits: the largest hexadecimal input, FFFFFFFF,
  // just fits.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + d;
  }
  // These are the characters XML 1.0 allows: "#x41" gives 4 * 16 + 1 = 65 and passes, "#0" and the
  // surrogate "#xD800" do not.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                       (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
  if (!allowed) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Splits the text into events and checks the syntax of each; end tags must match their start tags.
class XmlReader {
 public:
  // The byte order mark is skipped, so it is no event and does not reach the output, yet offsets
  // still count its three bytes.
  explicit XmlReader(std::string_view text) : doc_(text) {
    if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  std::size_t position() const { return pos_; }

  // The next event, or the description of the syntax error met.
  std::optional<std::string> next(XmlEvent& event) {
    event = XmlEvent{};
    if (pos_ >= doc_.size()) {
      event.kind = XmlEventKind::EndOfInput;
      return std::nullopt;
    }
    const char c = doc_[pos_];
    if (c == '<') return markup(event);
    if (c == '&') return reference(event);
    // Text runs to the nearer of "<" and "&". Limiting memchr to the bytes before "<" gives that:
    // in "a&lt;b<c>" the text ends at offset 1, not 6.
    const std::size_t lt = doc_.find('<', pos_);
    const std::size_t stop = lt == std::string_view::npos ? doc_.size() : lt;
    const void* amp = std::memchr(doc_.data() + pos_, '&', stop - pos_);
    const std::size_t end = amp ? static_cast<std::size_t>(static_cast<const char*>(amp) - doc_.data()) : stop;
    event.kind = XmlEventKind::Text;
    event.content = doc_.substr(pos_, end - pos_);
    pos_ = end;
    return std::nullopt;
  }

  // Whether the next event is an entity or character reference.
  bool reference_follows() const { return pos_ < doc_.size() && doc_[pos_] == '&'; }

  std::string error_at(std::size_t offset, std::string_view what) const { return describe_at(doc_, offset, what); }
  // `part` must be a view into doc_, such as an event's content; the result is a plain pointer
  // difference.
  std::size_t offset_of(std::string_view part) const { return static_cast<std::size_t>(part.data() - doc_.data()); }

 private:
  // The search for `close` starts after the whole opening, so the two cannot share characters:
  // "<!-->" is an unclosed comment. On failure pos_ stays at the opening and the error points
  // there.
  std::optional<std::string> delimited(XmlEvent& event, XmlEventKind kind, std::size_t open_size,
                                       std::string_view close, const char* unclosed) {
    const std::size_t start = pos_;
    const std::size_t end = doc_.find(close, start + open_size);
    if (end == std::string_view::npos) return error_at(start, unclosed);
    event.kind = kind;
    event.content = doc_.substr(start + open_size, end - start - open_size);
    pos_ = end + close.size();
    return std::nullopt;
  }

  // The order matters: the longer openings are tried before the bare "<!", which reports whatever
  // is left as unknown, and start_tag takes all the rest.
  std::optional<std::string> markup(XmlEvent& event) {
    const std::size_t start = pos_;
    const std::string_view rest = doc_.substr(start);
    if (rest.starts_with("<?")) {
      if (auto e = delimited(event, XmlEventKind::ProcessingInstruction, 2, "?>", "unclosed processing instruction")) {
        return e;
      }
      std::size_t target = 0;
      while (target < event.content.size() && !is_xml_space(event.content[target])) ++target;
      if (target == 0) return error_at(start, "processing instruction without a target");
      // Only the exact target makes a declaration; "xml-stylesheet" remains a processing
      // instruction.
      if (event.content.substr(0, target) == "xml") event.kind = XmlEventKind::Declaration;
      return std::nullopt;
    }
    if (rest.starts_with("<!--")) return delimited(event, XmlEventKind::Comment, 4, "-->", "unclosed comment");
    if (rest.starts_with("<![CDATA[")) {
      return delimited(event, XmlEventKind::CData, 9, "]]>", "unclosed CDATA section");
    }
    if (rest.starts_with("<!DOCTYPE")) return doctype(event);
    if (rest.starts_with("<!")) return error_at(start, "unknown markup declaration after '<!'");
    if (rest.starts_with("</")) return end_tag(event);
    return start_tag(event);
  }

  std::optional<std::string> doctype(XmlEvent& event) {
    const std::size_t start = pos_;
    std::size_t i = start + 9;
    const std::size_t after_keyword = i;
    while (i < doc_.size() && is_xml_space(doc_[i])) ++i;
    // i == after_keyword means that no white space follows the keyword, as in "<!DOCTYPEa>", which
    // is reported as a missing name.
    if (i == after_keyword || i >= doc_.size() || doc_[i] == '>') {
      return error_at(start, i >= doc_.size() ? "unclosed DOCTYPE" : "DOCTYPE without a name");
    }
    const std::size_t content = i;
    // A ">" closes the DOCTYPE only outside quotes and brackets, so in "<!DOCTYPE a [<!ELEMENT a
    // ANY>]>" the first ">" is passed over. What stands in between is not parsed further.
    int brackets = 0;
    char quote = 0;
    for (; i < doc_.size(); ++i) {
      const char c = doc_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) --brackets;
      } else if (c == '>' && brackets == 0) {
        event.kind = XmlEventKind::DocType;
        event.content = doc_.substr(content, i - content);
        pos_ = i + 1;
        return std::nullopt;
      }
    }
    return error_at(start, "unclosed DOCTYPE");
  }

  std::optional<std::string> end_tag(XmlEvent& event) {
    const std::size_t start = pos_;
    const std::size_t close = doc_.find('>', start + 2);
    if (close == std::string_view::npos) return error_at(start, "unclosed end tag");
    // White space may stand after the name but not before it: "</a >" is accepted, while "</ a>"
    // fails the name check below.
    std::string_view name = doc_.substr(start + 2, close - start - 2);
    while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
    if (name.empty() || !is_name_start(static_cast<unsigned char>(name[0]))) {
      return error_at(start, "invalid name in end tag");
    }
    for (char c : name) {
      if (!is_name_char(static_cast<unsigned char>(c))) return error_at(start, "invalid name in end tag");
    }
    if (open_.empty()) return error_at(start, "end tag </" + std::string(name) + "> has no start tag");
    if (open_.back() != name) {
      return error_at(start, "end tag </" + std::string(name) + "> does not match start tag <" +
                                 std::string(open_.back()) + ">");
    }
    open_.pop_back();
    event.kind = XmlEventKind::End;
    event.content = name;
    pos_ = close + 1;
    return std::nullopt;
  }

  std::optional<std::string> start_tag(XmlEvent& event) {
    const std::size_t start = pos_;
    std::size_t i = start + 1;
    if (i >= doc_.size()) return error_at(start, "unexpected end of input after '<'");
    if (!is_name_start(static_cast<unsigned char>(doc_[i]))) return error_at(start, "invalid element name");
    while (i < doc_.size() && is_name_char(static_cast<unsigned char>(doc_[i]))) ++i;
    const std::string_view name = doc_.substr(start + 1, i - start - 1);
    if (i < doc_.size() && !is_xml_space(doc_[i]) && doc_[i] != '/' && doc_[i] != '>') {
      return error_at(i, "invalid character in element name");
    }
    char quote = 0;
    for (; i < doc_.size(); ++i) {
      const char c = doc_[i];
      // Inside quotes only the matching quote counts, so "<a b='>'>" ends at its last character.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        return error_at(i, "'<' inside a tag");
      } else if (c == '>') {
        // The "/" is left out of content: "<a b='1'/>" yields "a b='1'", the same as its Start
        // form, so resolve_xml_space reads both alike.
        const bool empty = doc_[i - 1] == '/' && i - 1 > start + name.size();
        event.kind = empty ? XmlEventKind::Empty : XmlEventKind::Start;
        event.content = doc_.substr(start + 1, (empty ? i - 1 : i) - start - 1);
        // content begins with this name; resolve_xml_space relies on that to find the first
        // attribute.
        event.name = name;
        if (!empty) open_.push_back(name);
        pos_ = i + 1;
        return std::nullopt;
      }
    }
    return error_at(start, "unclosed tag <" + std::string(name) + ">");
  }

  std::optional<std::string> reference(XmlEvent& event) {
    const std::size_t start = pos_;
    std::size_t i = start + 1;
    if (i < doc_.size() && doc_[i] == '#') {
      ++i;
      while (i < doc_.size() && std::isalnum(static_cast<unsigned char>(doc_[i]))) ++i;
    } else if (i < doc_.size() && is_name_start(static_cast<unsigned char>(doc_[i]))) {
      while (i < doc_.size() && is_name_char(static_cast<unsigned char>(doc_[i]))) ++i;
    }
    if (i >= doc_.size() || doc_[i] != ';' || i == start + 1) {
      return error_at(start, "'&' does not begin a reference closed by ';'");
    }
    const std::string_view name = doc_.substr(start + 1, i - start - 1);
    // A named reference is not looked up, so "&foo;" passes and is copied out unchanged; a numeric
    // one must name an allowed character.
    if (name[0] == '#' && !character_reference_value(name)) {
      return error_at(start, "character reference &" + std::string(name) + "; names no character");
    }
    event.kind = XmlEventKind::Reference;
    event.content = name;
    pos_ = i + 1;
    return std::nullopt;
  }

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
};

// Writes surviving events; with indentation, every event but text, CDATA and references starts a line.
class XmlWriter {
 public:
  // `limit` caps the reservation as well as the output. With indentation on, 128 units are
  // prepared up front, so markup_line can append a slice instead of repeating the unit each time.
  XmlWriter(bool indent, std::string unit, std::size_t reserve, std::size_t limit)
      : indent_(indent), unit_(std::move(unit)), limit_(limit) {
    out_.reserve(std::min(reserve, limit));
    if (indent_) indentation_ = repeat_unit(128);
  }

  void start_tag(std::string_view content) {
    markup_line();
    put("<", content, ">");
    ++depth_;
  }
  // The depth drops before the line is begun, so the end tag lines up with its start tag, which
  // was written before the depth rose.
  void end_tag(std::string_view name) {
    if (depth_ > 0) --depth_;
    markup_line();
    put("</", name, ">");
  }
  void empty_tag(std::string_view content) {
    markup_line();
    put("<", content, "/>");
  }
  // Clearing line_break_ keeps the next markup on this line: a line feed added after character
  // data would become part of it.
  void text(std::string_view raw) {
    out_.append(raw);
    line_break_ = false;
  }
  void cdata(std::string_view content) {
    put("<![CDATA[", content, "]]>");
    line_break_ = false;
  }
  void reference(std::string_view name) {
    put("&", name, ";");
    line_break_ = false;
  }
  void comment(std::string_view content) {
    markup_line();
    put("<!--", content, "-->");
  }
  void instruction(std::string_view content) {
    markup_line();
    put("<?", content, "?>");
  }
  void doctype(std::string_view content) {
    markup_line();
    put("<!DOCTYPE ", content, ">");
  }

  std::string take() { return std::move(out_); }
  // Asked after every event: deep nesting makes the indentation grow with the square of the depth.
  bool over_limit() const { return overflow_ || out_.size() > limit_; }

 private:
  std::string repeat_unit(std::size_t count) const {
    std::string s;
    s.reserve(count * unit_.size());
    for (std::size_t i = 0; i < count; ++i) s += unit_;
    return s;
  }

  // A line feed and the indentation when the previous event asks for one; then every later event does.
  void markup_line() {
    // The first markup finds line_break_ false, so the output has no leading line feed. For
    // "<a><b>x</b></a>" this puts "<b>" on a new line, keeps "x" and "</b>" beside it, and gives
    // "</a>" its own line.
    if (indent_ && line_break_) {
      const std::size_t width = depth_ * unit_.size();
      if (out_.size() + 1 + width > limit_) {  // the indentation is what grows: it is never written past the limit
        // The caller still appends its markup after this return, but the walk asks over_limit
        // before it reads the next event, so this output is dropped.
        overflow_ = true;
        return;
      }
      // Built for twice the depth, so that deeper nesting does not rebuild it at each level: depth
      // 129 with the initial 128 units makes 258.
      if (width > indentation_.size()) indentation_ = repeat_unit(depth_ * 2);
      out_.push_back('\n');
      out_.append(indentation_.data(), width);
    }
    line_break_ = true;
  }

  void put(std::string_view open, std::string_view content, std::string_view close) {
    out_.append(open);
    out_.append(content);
    out_.append(close);
  }

  bool indent_;
  std::string unit_;
  std::string indentation_;
  std::string out_;
  std::size_t limit_;
  bool overflow_ = false;
  std::size_t depth_ = 0;
  bool line_break_ = false;
};

// Empty input counts as blank. The walk passes only text already checked as UTF-8, which
// white_space_length relies on.
bool only_white_space(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = white_space_length(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// The value of an attribute with its predefined entities and character references replaced into `out`,
// or the description of the first reference that names nothing.
std::optional<std::string> unescape_attribute(std::string_view value, std::string& out) {
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] != '&') {
      out.push_back(value[i++]);
      continue;
    }
    const std::size_t semi = value.find(';', i);
    if (semi == std::string_view::npos) return std::string("'&' without a closing ';'");
    // In "&#112;reserve" the name is "#112", which appends "p"; reading goes on after the
    // semicolon and gives "preserve".
    const std::string_view name = value.substr(i + 1, semi - i - 1);
    if (name == "lt") {
      out.push_back('<');
    } else if (name == "gt") {
      out.push_back('>');
    } else if (name == "amp") {
      out.push_back('&');
    } else if (name == "apos") {
      out.push_back('\'');
    } else if (name == "quot") {
      out.push_back('"');
    } else if (auto cp = character_reference_value(name)) {
      text::append_utf8(out, *cp);
    } else {
      return "undefined reference &" + std::string(name) + ";";
    }
    i = semi + 1;
  }
  return std::nullopt;
}

// The element's preserve flag: the inherited one unless `xml:space` says otherwise. Checks every
// attribute of the tag on the way. `names` is scratch space, reused from tag to tag.
std::variant<bool, std::string> resolve_xml_space(const XmlReader& reader, const XmlEvent& tag, bool inherited,
                                                  std::vector<std::string_view>& names) {
  bool preserve = inherited;
  const std::string_view s = tag.content;
  names.clear();
  std::size_t i = tag.name.size();
  // `at` is an offset within the tag's content; adding offset_of(s) makes it a document offset, so
  // errors give the line and column in the whole text.
  auto fail = [&](std::size_t at, std::string_view what) -> std::string {
    return "Invalid XML attribute: " + reader.error_at(reader.offset_of(s) + at, what);
  };
  for (;;) {
    // Tells whether white space came before this attribute: after the first closing quote in "a
    // b='1'c='2'" i does not move, so c is refused. White space at the end of the tag leaves the
    // loop instead.
    const std::size_t before_space = i;
    while (i < s.size() && is_xml_space(s[i])) ++i;
    if (i >= s.size()) break;
    if (i == before_space) return fail(i, "attributes must be separated by white space");
    const std::size_t name_start = i;
    if (!is_name_start(static_cast<unsigned char>(s[i]))) return fail(i, "invalid attribute name");
    while (i < s.size() && is_name_char(static_cast<unsigned char>(s[i]))) ++i;
    const std::string_view name = s.substr(name_start, i - name_start);
    // Names are compared as written, prefix included, and only within this tag, hence the clear
    // above.
    for (std::string_view seen : names) {
      if (seen == name) return fail(name_start, "duplicate attribute '" + std::string(name) + "'");
    }
    names.push_back(name);
    while (i < s.size() && is_xml_space(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') {
      return fail(name_start, "attribute '" + std::string(name) + "' has no value");
    }
    ++i;
    while (i < s.size() && is_xml_space(s[i])) ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
      return fail(i, "value of attribute '" + std::string(name) + "' is not in quotes");
    }
    const char quote = s[i];
    const std::size_t close = s.find(quote, i + 1);
    if (close == std::string_view::npos) return fail(i, "unclosed value of attribute '" + std::string(name) + "'");
    const std::string_view raw = s.substr(i + 1, close - i - 1);
    i = close + 1;
    // Other values are skipped undecoded, since this is the one attribute that changes what the
    // walk keeps.
    if (name != "xml:space") continue;
    std::string v;
    if (auto error = unescape_attribute(raw, v)) return "Invalid xml:space value: " + *error;
    if (v == "default") {
      preserve = false;
    } else if (v == "preserve") {
      preserve = true;
    } else {
      return "Invalid XML: xml:space must be 'default' or 'preserve', found '" + v + "'.";
    }
  }
  return preserve;
}

// State of one open element. `preserve` is settled by its start tag and inherited by its children;
// `has_content` is raised by character data directly inside it, blank text aside, and never
// lowered, which makes later blank text significant.
struct OpenElement {
  bool preserve;
  bool has_content;
};

// One pass over the events: the reader's syntax checks, the document rules, and the white space that
// survives (written to `writer` when there is one).
std::optional<std::string> walk_xml_events(std::string_view text, XmlWriter* writer, TransformationContext& ctx) {
  if (ctx.is_cancelled()) return kCancelledMessage;
  XmlReader reader(text);
  std::vector<OpenElement> stack;
  std::vector<std::string_view> attribute_names;
  bool root_seen = false;
  uint64_t events = 0;
  const ProgressSteps steps = progress_steps(text.size());
  XmlEvent event;
  for (;;) {
    if (events % 512 == 0 && ctx.is_cancelled()) return kCancelledMessage;
    // Asked before the next event is read, so the last event's output is checked too before
    // EndOfInput can report success.
    if (writer && writer->over_limit()) return kOutputLimitMessage;
    if (auto error = reader.next(event)) return "Invalid XML: " + *error;
    maybe_report_progress(ctx, steps, static_cast<uint32_t>(reader.position()));
    ++events;
    switch (event.kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        bool inherited = false;
        // An element met while none is open is a root, and root_seen stays set after it closes, so
        // "<a/><b/>" fails.
        if (stack.empty()) {
          if (root_seen) return "Invalid XML: document has more than one root element.";
          root_seen = true;
        } else {
          inherited = stack.back().preserve;
        }
        // Empty tags go through this for the attribute checks alone; their flag has no children to
        // apply to.
        auto preserve = resolve_xml_space(reader, event, inherited, attribute_names);
        if (auto* message = std::get_if<std::string>(&preserve)) return std::move(*message);
        if (event.kind == XmlEventKind::Start) {
          if (writer) writer->start_tag(event.content);
          stack.push_back({std::get<bool>(preserve), false});
        } else if (writer) {
          writer->empty_tag(event.content);
        }
        break;
      }
      case XmlEventKind::End:
        if (stack.empty()) return "Invalid XML: unexpected closing element.";
        stack.pop_back();
        if (writer) writer->end_tag(event.content);
        break;
      case XmlEventKind::Text: {
        // The reported byte is counted from 0 in the whole input, not in this run of text.
        if (auto bad = first_invalid_utf8(event.content)) {
          return "Invalid XML text encoding: invalid UTF-8 sequence at byte " +
                 std::to_string(reader.offset_of(event.content) + *bad);
        }
        const bool blank = only_white_space(event.content);
        if (stack.empty()) {
          if (!blank) return "Invalid XML: text is not inside the root element.";
          break;
        }
        OpenElement& top = stack.back();
        // In "<a> <b/>x<c/> </a>" the first space is dropped, since a has no content yet; "x"
        // raises has_content, so the space before "</a>" is kept.
        if (!blank) {
          top.has_content = true;
        } else if (!top.preserve && !top.has_content && !reader.reference_follows()) {
          // White space next to a reference is character data like the reference itself.
          break;
        }
        if (writer) writer->text(event.content);
        break;
      }
      case XmlEventKind::CData:
        if (stack.empty()) return "Invalid XML: CDATA is not inside the root element.";
        // An empty CDATA section holds no characters, so it does not make later blanks
        // significant, though it is still written.
        if (!event.content.empty()) stack.back().has_content = true;
        if (writer) writer->cdata(event.content);
        break;
      case XmlEventKind::Reference:
        if (stack.empty()) return "Invalid XML: entity reference is not inside the root element.";
        // This holds for a reference to a blank too: after "&#32;" the white space that follows is
        // kept.
        stack.back().has_content = true;
        if (writer) writer->reference(event.content);
        break;
      case XmlEventKind::Comment:
        if (writer) writer->comment(event.content);
        break;
      case XmlEventKind::Declaration:
      case XmlEventKind::ProcessingInstruction:
        if (writer) writer->instruction(event.content);
        break;
      case XmlEventKind::DocType:
        if (writer) writer->doctype(event.content);
        break;
      case XmlEventKind::EndOfInput:
        if (!stack.empty()) return "Invalid XML: one or more elements are not closed.";
        if (!root_seen) return "Invalid XML: document has no root element.";
        return std::nullopt;
    }
  }
}

}  // namespace

std::variant<std::string, Failure> process_xml(TransformationContext& ctx, bool indent) {
  std::string unit;
  if (indent) {
    const IndentOptions options = resolve_indent_options(ctx.params, ctx.text);
    // A width of 0 becomes one space, so the depth still shows in the output.
    unit = options.use_tabs ? std::string("\t") : std::string(options.width == 0 ? 1 : options.width, ' ');
  }
  // Formatting a minified document about doubles it; untouched reserve costs no memory.
  XmlWriter writer(indent, std::move(unit), ctx.text.size() * (indent ? 2 : 1), ctx.output_limit);
  // A syntax error, the output limit and cancellation all become a Failure here, and the partial
  // output is dropped.
  if (auto message = walk_xml_events(ctx.text, &writer, ctx)) return Failure{std::move(*message)};
  std::string output = writer.take();
  // The walk checks the encoding of text events; this covers the bytes copied from tags, comments,
  // CDATA and the rest as well. The reported byte is a position in the output, not in the input.
  if (auto bad = first_invalid_utf8(output)) {
    return Failure{"XML output was not valid UTF-8: invalid UTF-8 sequence at byte " + std::to_string(*bad)};
  }
  return output;
}

// Unlike in format and minify, a document that breaks a rule is not a Failure here: the error
// description is the output, at level Error.
TransformationOutcome transform_xml_validate(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto message = walk_xml_events(ctx.text, nullptr, ctx);
  // A walk stopped by the cancel flag fails as cancelled here: the flag stays set.
  if (message) return transformation_output_unless_cancelled(ctx, std::move(*message), TransformationLevel::Error);
  return transformation_output_unless_cancelled(ctx, "XML is well-formed.", TransformationLevel::Success);
}

// In elements without character data or a preserve flag, old indentation is dropped by the walk
// and rebuilt by the writer, so a second run does not add to it.
TransformationOutcome transform_xml_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto result = process_xml(ctx, true);
  if (auto* failure = std::get_if<Failure>(&result)) return std::move(*failure);
  return transformation_outcome(ctx, std::move(std::get<std::string>(result)), "Formatted XML.",
                                "XML is already formatted.");
}

// Runs the formatter's walk with line breaks off; the saving comes mainly from the blank text that
// the walk drops, while comments and other markup are kept.
TransformationOutcome transform_xml_minify(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto result = process_xml(ctx, false);
  if (auto* failure = std::get_if<Failure>(&result)) return std::move(*failure);
  return transformation_outcome(ctx, std::move(std::get<std::string>(result)), "Minified XML.",
                                "XML is already minified.");
}

}  // namespace tw::transform
