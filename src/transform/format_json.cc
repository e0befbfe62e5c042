// json.format: a native layout of JSON with comments, fast enough for documents of 100 MB.
#include <algorithm>
#include <cstring>

#include "transform/formatters.h"
#include "transform/indent.h"
#include "transform/jsonc.h"

namespace tw::transform {

std::string_view auto_line_break(std::string_view text) {
  const std::size_t last = text.rfind('\n');
  if (last != std::string_view::npos && last > 0 && text[last - 1] == '\r') return "\r\n";
  return "\n";
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters of numbers and of true, false and null.
bool is_bare(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
         c == '-' || c == '_' || c == '$';
}

struct CountSink {
  std::size_t size = 0;
  void put(char) { ++size; }
  void put(std::string_view s) { size += s.size(); }
};

struct WriteSink {
  char* at;
  void put(char c) { *at++ = c; }
  void put(std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
};

// Walks text that the validator accepted, so it checks nothing; the same walk counts the output, then writes it.
template <class Sink>
class Printer {
 public:
  Printer(std::string_view text, const JsonFormatSettings& settings, std::string_view indents, Sink& sink)
      : s_(text), settings_(settings), indents_(indents), sink_(sink),
        unit_(settings.use_tabs ? 1 : settings.indent_width) {}

  void run() {
    trivia();
    if (pos_ < s_.size()) {
      begin_token();
      value();
      trivia();
    }
    sink_.put(settings_.line_break);
  }

 private:
  void put(char c) {
    sink_.put(c);
    ++column_;
  }
  void put(std::string_view s) {
    sink_.put(s);
    column_ += s.size();
  }

  void newline_indent() {
    sink_.put(settings_.line_break);
    sink_.put(indents_.substr(0, depth_ * unit_));
    column_ = depth_ * settings_.indent_width;
  }

  void begin_token() {
    if (break_pending_) {
      newline_indent();
      break_pending_ = false;
    } else if (space_pending_) {
      put(' ');
    }
    space_pending_ = false;
    at_start_ = false;
  }

  void skip_space(std::size_t& p, bool* saw_newline = nullptr) const {
    while (p < s_.size() && is_space(s_[p])) {
      if (saw_newline && s_[p] == '\n') *saw_newline = true;
      ++p;
    }
  }

  // Prints the comments before the next token; a comment that starts its own line in the input keeps its own line.
  void trivia() {
    bool own_line = false;
    for (;;) {
      skip_space(pos_, &own_line);
      if (pos_ + 1 >= s_.size() || s_[pos_] != '/') return;
      const bool line = s_[pos_ + 1] == '/';
      std::size_t end = line ? s_.find('\n', pos_) : s_.find("*/", pos_ + 2) + 2;
      if (end == std::string_view::npos) end = s_.size();
      std::string_view text = s_.substr(pos_, end - pos_);
      pos_ = end;
      // A line comment's trailing white space (a CR of CR LF included) belongs to the layout.
      while (line && (text.ends_with('\r') || text.ends_with(' ') || text.ends_with('\t'))) text.remove_suffix(1);
      comment(text, own_line, line);
      own_line = false;
    }
  }

  void comment(std::string_view text, bool own_line, bool line) {
    if (own_line && !at_start_) {
      newline_indent();
    } else if (!at_start_) {
      put(' ');
    }
    at_start_ = false;
    if (line) {
      put(text);
    } else {
      // Line breaks inside a block comment follow the output's kind; its lines keep their own indentation.
      for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        std::string_view piece = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        if (nl == std::string_view::npos) {
          put(piece);
          break;
        }
        if (piece.ends_with('\r')) piece.remove_suffix(1);
        put(piece);
        sink_.put(settings_.line_break);
        column_ = 0;
        at = nl + 1;
      }
    }
    space_pending_ = false;
    if (line || own_line) {
      break_pending_ = true;
    } else if (!break_pending_) {
      space_pending_ = true;
    }
  }

  std::size_t scalar_end(std::size_t p) const {
    if (s_[p] != '"') {
      while (p < s_.size() && is_bare(s_[p])) ++p;
      return p;
    }
    for (std::size_t from = p + 1;;) {
      const void* hit = std::memchr(s_.data() + from, '"', s_.size() - from);
      const std::size_t q = static_cast<const char*>(hit) - s_.data();
      std::size_t slashes = 0;
      while (s_[q - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) return q + 1;
      from = q + 1;
    }
  }

  void scalar() {
    const std::size_t end = scalar_end(pos_);
    put(s_.substr(pos_, end - pos_));
    pos_ = end;
  }

  void value() {
    const char c = s_[pos_];
    if (c == '{') {
      object();
    } else if (c == '[') {
      array();
    } else {
      scalar();
    }
  }

  void comma() {
    if (break_pending_) begin_token();
    ++pos_;
    sink_.put(',');
    ++column_;
    space_pending_ = false;
    break_pending_ = true;
  }

  // True when the container is empty and has been printed as such.
  bool empty(char close) {
    std::size_t p = pos_ + 1;
    skip_space(p);
    if (p >= s_.size() || s_[p] != close) return false;
    put(s_[pos_]);
    put(close);
    pos_ = p + 1;
    return true;
  }

  void close(char c) {
    --depth_;
    space_pending_ = false;
    break_pending_ = false;
    newline_indent();
    put(c);
    ++pos_;
  }

  void object() {
    if (empty('}')) return;
    put('{');
    ++pos_;
    ++depth_;
    break_pending_ = true;
    for (;;) {
      trivia();
      if (s_[pos_] == '}') break;
      if (s_[pos_] == ',') {
        comma();
        continue;
      }
      begin_token();
      scalar();  // the key
      trivia();
      if (break_pending_) begin_token();
      put(':');
      ++pos_;
      space_pending_ = true;
      trivia();
      begin_token();
      value();
    }
    close('}');
  }

  // The width of the array at `p` laid on one line, or kNone when it holds a container, a comment or a trailing
  // comma, or grows past `limit`.
  std::size_t one_line_width(std::size_t p, std::size_t limit) const {
    std::size_t width = 1;
    ++p;
    for (;;) {
      skip_space(p);
      const char c = s_[p];
      if (c == '[' || c == '{' || c == '/') return kNone;
      const std::size_t end = scalar_end(p);
      width += end - p;
      p = end;
      skip_space(p);
      if (s_[p] == ']') return width + 1;
      if (s_[p] != ',') return kNone;
      ++p;
      width += 2;
      skip_space(p);
      if (s_[p] == ']' || s_[p] == '/' || width > limit) return kNone;
    }
  }

  void array() {
    if (empty(']')) return;
    const std::size_t limit = settings_.line_width > column_ ? settings_.line_width - column_ : 0;
    const std::size_t width = one_line_width(pos_, limit);
    if (width != kNone && width <= limit) {
      put('[');
      ++pos_;
      for (;;) {
        skip_space(pos_);
        scalar();
        skip_space(pos_);
        if (s_[pos_++] == ']') break;
        put(", ");
      }
      put(']');
      return;
    }
    put('[');
    ++pos_;
    ++depth_;
    break_pending_ = true;
    for (;;) {
      trivia();
      if (s_[pos_] == ']') break;
      if (s_[pos_] == ',') {
        comma();
        continue;
      }
      begin_token();
      value();
    }
    close(']');
  }

  std::string_view s_;
  const JsonFormatSettings& settings_;
  std::string_view indents_;
  Sink& sink_;
  std::size_t unit_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t column_ = 0;
  bool at_start_ = true;
  bool break_pending_ = false;
  bool space_pending_ = false;
};

}  // namespace

std::optional<std::string> format_jsonc(std::string_view text, const JsonFormatSettings& settings,
                                        std::size_t limit) {
  // The validator caps nesting at 512 levels.
  const std::size_t unit = settings.use_tabs ? 1 : settings.indent_width;
  const std::string indents(unit * 513, settings.use_tabs ? '\t' : ' ');
  CountSink count;
  Printer<CountSink>(text, settings, indents, count).run();
  if (count.size > limit) return std::nullopt;
  // Sized exactly, so that a large document never holds two growing copies of its output.
  std::string out(count.size, '\0');
  WriteSink write{out.data()};
  Printer<WriteSink>(text, settings, indents, write).run();
  return out;
}

TransformationOutcome transform_json_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // The setting holds 8 bits; wider indentation is clamped.
  const JsonFormatSettings settings{120, indent.use_tabs, std::min<uint32_t>(indent.width, 255),
                                    auto_line_break(ctx.text)};
  if (auto error = validate_json_text(ctx.text)) return Failure{*error};
  std::optional<std::string> out = format_jsonc(ctx.text, settings, ctx.output_limit);
  if (!out) return Failure{kOutputLimitMessage};
  return transformation_outcome(ctx, std::move(*out), "Formatted JSON.",
                                "JSON is already formatted.");
}

}  // namespace tw::transform
