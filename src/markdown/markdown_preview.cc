/*
 * Converts Markdown to HTML whose block tags carry the editor's line number in a data-line
 * attribute. cmark-gfm parses the text into a tree, Writer walks it once and appends HTML to a
 * single string, and render_markdown_html passes that string through the sanitizer. Writer also
 * notes where each top-level block starts in the output and whether it holds raw HTML, and the
 * sanitizer receives these notes with the string. Parser positions are first turned into byte
 * offsets and then into editor lines, because the two count lines differently. A shared flag can
 * cancel the work before parsing and during or after the walk, but not inside the parser.
 */
#include "markdown/markdown_preview.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "markdown/sanitize.h"
#include "text/unicode.h"

namespace tw::markdown {
namespace {

// Tree events between two looks at the cancel flag; the first look comes at event 5000, so a
// shorter walk relies on the check after the loop.
constexpr std::uint32_t kCancelStride = 5000;

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

enum class Kind { kOther, kTable, kTableHead, kTableRow, kTableCell, kStrikethrough, kTaskItem };

struct Extensions {
  cmark_syntax_extension* table = nullptr;
  cmark_syntax_extension* strikethrough = nullptr;
  cmark_syntax_extension* tasklist = nullptr;
};

// Registration has to precede the lookups. The static is initialized once, even when several
// workers render at the same time. A lookup may yield null, which write_html skips.
const Extensions& extensions() {
  static const Extensions found = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return Extensions{cmark_find_syntax_extension("table"), cmark_find_syntax_extension("strikethrough"),
                      cmark_find_syntax_extension("tasklist")};
  }();
  return found;
}

// Extension node types are recognized by name, as they are not constants a switch could use. Nodes
// without an extension leave early as kOther and are handled by their cmark type.
Kind kind_of(cmark_node* node) {
  cmark_syntax_extension* ext = cmark_node_get_syntax_extension(node);
  if (!ext) return Kind::kOther;
  const std::string_view type = cmark_node_get_type_string(node);
  if (type == "table") return Kind::kTable;
  if (type == "table_header") return Kind::kTableHead;
  if (type == "table_row") return Kind::kTableRow;
  if (type == "table_cell") return Kind::kTableCell;
  if (type == "strikethrough") return Kind::kStrikethrough;
  if (ext == extensions().tasklist) return Kind::kTaskItem;
  return Kind::kOther;
}

// Where the parser's lines begin. The parser ends a line at LF, CR or CR LF, so its line numbers drift
// from the editor's (LF only) on a lone CR; its positions are mapped back to byte offsets through this.
std::vector<std::uint32_t> parser_line_starts(std::string_view text) {
  // For "a", CR LF, "b", CR, "c" the result is 0, 3, 5, while build_line_starts gives 0, 3. The
  // extra step over LF keeps CR LF from counting as two line ends.
  std::vector<std::uint32_t> starts{0};
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      starts.push_back(i + 1);
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts.push_back(i + 1);
    }
  }
  return starts;
}

// Holds a view of the text and a reference to the cancel flag, so both must outlive it. One
// instance serves one run(), which moves the output away and leaves the block list to be read
// afterwards.
class Writer {
 public:
  Writer(std::string_view text, const std::atomic<bool>& cancel)
      : text_(text), cancel_(cancel), line_starts_(build_line_starts(text)), parser_lines_(parser_line_starts(text)) {
    // An estimate to save reallocations, not a limit.
    out_.reserve(text.size() * 2);
  }

  Result<std::string> run(cmark_node* document) {
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
    std::uint32_t events = 0;
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      if (++events % kCancelStride == 0 && cancel_.load(std::memory_order_relaxed)) {
        return fail(ErrorKind::kCancelled, std::string(kCancelledMessage));
      }
      cmark_node* node = cmark_iter_get_node(iter.get());
      // Recorded before the block writes anything, so the offset points at its opening tag. The
      // document node has no parent and is not recorded itself.
      if (event == CMARK_EVENT_ENTER && cmark_node_parent(node) == document) blocks_.push_back({out_.size(), false});
      // An image in progress has an open alt value, so until it closes, its nodes must not reach
      // enter() or exit(), which would write tags into the attribute.
      if (image_depth_ > 0) {
        write_in_image(node, event == CMARK_EVENT_ENTER);
      } else if (event == CMARK_EVENT_ENTER) {
        enter(node);
      } else {
        exit(node);
      }
    }
    if (cancel_.load(std::memory_order_relaxed)) return fail(ErrorKind::kCancelled, std::string(kCancelledMessage));
    return std::move(out_);
  }

  // The top-level blocks of what run() wrote.
  const std::vector<WrittenBlock>& blocks() const { return blocks_; }

 private:
  // The byte offset of a parser position (1-based line and column), kept inside that parser line.
  std::uint32_t offset_of(int line, int column) const {
    if (line < 1) return 0;
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(line) - 1, parser_lines_.size() - 1);
    const std::uint32_t start = parser_lines_[index];
    const std::uint32_t end =
        index + 1 < parser_lines_.size() ? parser_lines_[index + 1] : static_cast<std::uint32_t>(text_.size());
    const std::uint32_t at = start + static_cast<std::uint32_t>(std::max(column, 1) - 1);
    return end > start ? std::min(at, end - 1) : start;
  }

  void data_line(cmark_node* node) {
    int line = cmark_node_get_start_line(node);
    int column = cmark_node_get_start_column(node);
    if (line < 1) {
      // A paragraph that turned out to hold a table's header loses its position; it began where the
      // parser now says the table begins.
      cmark_node* next = cmark_node_next(node);
      if (next && kind_of(next) == Kind::kTable) {
        line = cmark_node_get_start_line(next);
        column = cmark_node_get_start_column(next);
      } else if (cmark_node* parent = cmark_node_parent(node)) {
        line = cmark_node_get_start_line(parent);
        column = cmark_node_get_start_column(parent);
      }
    }
    write_data_line(out_, line_starts_, offset_of(line, column));
  }

  // A table right after a paragraph is reported from the paragraph's first line; its header row is the
  // line above its delimiter row, which is the line above the first body row or else the table's last.
  void table_data_line(cmark_node* table) {
    int delimiter = cmark_node_get_end_line(table);
    cmark_node* head = cmark_node_first_child(table);
    if (cmark_node* body = head ? cmark_node_next(head) : nullptr) delimiter = cmark_node_get_start_line(body) - 1;
    const int line = std::max(delimiter - 1, 1);
    // The table's own start column is valid only on its start line; for a later header row, column
    // 1 is enough to find the line.
    write_data_line(out_, line_starts_, offset_of(line, line == cmark_node_get_start_line(table)
                                                            ? cmark_node_get_start_column(table)
                                                            : 1));
  }

  // Paragraphs in a tight list get no p tags, so their text sits directly in the item. Both
  // enter() and exit() ask this, and they must agree or the tags would not pair up.
  static bool in_tight_list(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
  }

  // Writes the opening tag of a container and the whole output of a leaf. cmark sends no exit
  // event for leaves such as code blocks, text and rules, so whatever closes them must be written
  // here. The document node falls through to the default and writes nothing.
  void enter(cmark_node* node) {
    switch (kind_of(node)) {
      case Kind::kTable: {
        out_ += "<table";
        table_data_line(node);
        out_ += ">\n";
        const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
        // Copied so that cells can look up their column by index. A null array gives an empty
        // list, and cells beyond the list get no align attribute.
        alignments_.assign(align, align + (align ? columns : 0));
        return;
      }
      case Kind::kTableHead:
        out_ += "<thead>\n<tr>";
        // Stays set until the head is left and selects th or td for both the opening and the
        // closing tag of a cell.
        in_head_ = true;
        cell_ = 0;
        return;
      case Kind::kTableRow:
        out_ += "<tr>";
        cell_ = 0;
        return;
      case Kind::kTableCell:
        out_ += in_head_ ? "<th" : "<td";
        if (cell_ < alignments_.size()) {
          switch (alignments_[cell_]) {
            case 'l': out_ += " align=\"left\""; break;
            case 'c': out_ += " align=\"center\""; break;
            case 'r': out_ += " align=\"right\""; break;
            default: break;
          }
        }
        out_ += '>';
        return;
      case Kind::kStrikethrough:
        out_ += "<del>";
        return;
      case Kind::kTaskItem:
        out_ += "<li";
        data_line(node);
        out_ += cmark_gfm_extensions_get_tasklist_item_checked(node)
                    ? "><input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                    : "><input type=\"checkbox\" disabled=\"\" /> ";
        return;
      case Kind::kOther: break;
    }
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        if (in_tight_list(node)) return;
        out_ += "<p";
        data_line(node);
        out_ += '>';
        return;
      case CMARK_NODE_HEADING:
        out_ += "<h" + std::to_string(cmark_node_get_heading_level(node));
        data_line(node);
        out_ += '>';
        return;
      case CMARK_NODE_BLOCK_QUOTE:
        out_ += "<blockquote";
        data_line(node);
        out_ += '>';
        return;
      case CMARK_NODE_CODE_BLOCK: {
        out_ += "<pre";
        data_line(node);
        out_ += "><code";
        const char* info = cmark_node_get_fence_info(node);
        int fence_length = 0, fence_offset = 0;
        char fence_char = 0;
        const bool fenced = cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_char) != 0;
        // Only the first word of a fence's info string names the language: "cpp numbered" gives
        // the class "language-cpp". Indented code has no info and gets no class.
        const std::string_view word = fenced && info ? text::first_word(info) : std::string_view{};
        if (!word.empty()) {
          out_ += " class=\"language-";
          escape_html_text(out_, word);
          out_ += '"';
        }
        out_ += '>';
        escape_html_text(out_, literal(node));
        out_ += "</code></pre>\n";
        return;
      }
      case CMARK_NODE_LIST:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
          out_ += "<ol";
          data_line(node);
          // HTML lists start at 1 by default, so only another number needs the attribute.
          if (const int start = cmark_node_get_list_start(node); start != 1) {
            out_ += " start=\"" + std::to_string(start) + '"';
          }
          out_ += ">\n";
        } else {
          out_ += "<ul";
          data_line(node);
          out_ += ">\n";
        }
        return;
      case CMARK_NODE_ITEM:
        out_ += "<li";
        data_line(node);
        out_ += '>';
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        out_ += "<hr";
        data_line(node);
        out_ += " />\n";
        return;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        // Inline HTML deep inside a list or quote still marks the right entry, because top-level
        // blocks are visited in order and the last one is the one being written. The literal goes
        // out unescaped.
        if (!blocks_.empty()) blocks_.back().raw = true;
        out_ += literal(node);
        return;
      case CMARK_NODE_TEXT:
        escape_html_text(out_, literal(node));
        return;
      case CMARK_NODE_CODE:
        out_ += "<code>";
        escape_html_text(out_, literal(node));
        out_ += "</code>";
        return;
      case CMARK_NODE_SOFTBREAK:
        out_ += '\n';
        return;
      case CMARK_NODE_LINEBREAK:
        out_ += "<br />\n";
        return;
      case CMARK_NODE_EMPH:
        out_ += "<em>";
        return;
      case CMARK_NODE_STRONG:
        out_ += "<strong>";
        return;
      case CMARK_NODE_LINK:
        out_ += "<a href=\"";
        escape_html_url(out_, nonnull(cmark_node_get_url(node)));
        out_ += '"';
        write_title(node);
        out_ += '>';
        return;
      case CMARK_NODE_IMAGE:
        out_ += "<img src=\"";
        escape_html_url(out_, nonnull(cmark_node_get_url(node)));
        out_ += '"';
        write_title(node);
        out_ += " alt=\"";
        // Leaves the alt value open. From the next event on, run() sends nodes to write_in_image,
        // which closes the attribute and the tag.
        image_depth_ = 1;
        return;
      default:
        return;
    }
  }

  // Mirrors enter() for containers; a container that opens a tag there needs its closing tag here.
  // Images are missing because write_in_image finishes them.
  void exit(cmark_node* node) {
    switch (kind_of(node)) {
      case Kind::kTable:
        out_ += "</tbody>\n</table>\n";
        alignments_.clear();
        return;
      case Kind::kTableHead:
        // The body opens as soon as the head ends and closes with the table, so a table with no
        // body rows has an empty tbody.
        out_ += "</tr>\n</thead>\n<tbody>\n";
        in_head_ = false;
        return;
      case Kind::kTableRow:
        out_ += "</tr>\n";
        return;
      case Kind::kTableCell:
        out_ += in_head_ ? "</th>" : "</td>";
        // The column advances after the closing tag and returns to 0 when the head or a row
        // begins, which keeps it in step with `alignments_`.
        ++cell_;
        return;
      case Kind::kStrikethrough:
        out_ += "</del>";
        return;
      case Kind::kTaskItem:
        out_ += "</li>\n";
        return;
      case Kind::kOther: break;
    }
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_list(node)) out_ += "</p>\n";
        return;
      case CMARK_NODE_HEADING:
        out_ += "</h" + std::to_string(cmark_node_get_heading_level(node)) + ">\n";
        return;
      case CMARK_NODE_BLOCK_QUOTE:
        out_ += "</blockquote>\n";
        return;
      case CMARK_NODE_LIST:
        out_ += cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? "</ol>\n" : "</ul>\n";
        return;
      case CMARK_NODE_ITEM:
        out_ += "</li>\n";
        return;
      case CMARK_NODE_EMPH:
        out_ += "</em>";
        return;
      case CMARK_NODE_STRONG:
        out_ += "</strong>";
        return;
      case CMARK_NODE_LINK:
        out_ += "</a>";
        return;
      default:
        return;
    }
  }

  // Inside an image only the plain text of its description is written, as the alt value. A nested
  // image's description belongs to the same alt, so only the outermost image closes it.
  void write_in_image(cmark_node* node, bool entering) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        escape_html_text(out_, literal(node));
        return;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out_ += ' ';
        return;
      case CMARK_NODE_IMAGE:
        // For an image "b" nested in the description of an image "a ", the depth goes 1, 2, 1, 0
        // and the alt value becomes "a b". Other nodes, such as emphasis or raw HTML, add nothing
        // of their own.
        image_depth_ += entering ? 1 : -1;
        if (image_depth_ == 0) out_ += "\" />";
        return;
      default:
        return;
    }
  }

  void write_title(cmark_node* node) {
    const std::string_view title = nonnull(cmark_node_get_title(node));
    if (title.empty()) return;
    out_ += " title=\"";
    escape_html_text(out_, title);
    out_ += '"';
  }

  // cmark may return a null pointer for an absent string, from which a string_view must not be
  // built.
  static std::string_view nonnull(const char* s) { return s ? std::string_view(s) : std::string_view{}; }
  static std::string_view literal(cmark_node* node) { return nonnull(cmark_node_get_literal(node)); }

  std::string_view text_;
  const std::atomic<bool>& cancel_;
  std::vector<std::uint32_t> line_starts_;
  std::vector<std::uint32_t> parser_lines_;
  std::string out_;
  std::vector<WrittenBlock> blocks_;
  int image_depth_ = 0;
  std::vector<uint8_t> alignments_;
  bool in_head_ = false;
  std::size_t cell_ = 0;
};

}  // namespace

// Counts LF only, as the editor does. A final LF adds a start equal to the text's size. Offsets
// have 32 bits, so the text must stay below 4 GiB.
std::vector<std::uint32_t> build_line_starts(std::string_view text) {
  std::vector<std::uint32_t> starts{0};
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// Needs ascending starts. The number of starts at or below the offset is the 1-based line: with 0,
// 4, 9, offset 3 gives 1 and offset 4 gives 2. An empty list still gives 1.
void write_data_line(std::string& out, const std::vector<std::uint32_t>& line_starts, std::uint32_t offset) {
  const auto count = std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin();
  out += " data-line=\"";
  out += std::to_string(std::max<std::ptrdiff_t>(count, 1));
  out += '"';
}

// Escapes the double quote as well, because the same function fills the class, title and alt
// attributes. Each source character is handled once, so the entities it writes are not escaped
// again.
void escape_html_text(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// Meant for a value in double quotes. It escapes for HTML only and does no percent-encoding, so
// the other bytes of the URL pass through unchanged.
void escape_html_url(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
}

namespace {

// The writer's HTML, and its blocks when `blocks` is given.
Result<std::string> write_html(std::string_view content, const std::atomic<bool>& cancel,
                               std::vector<WrittenBlock>* blocks) {
  // Empty text succeeds without parsing, and `blocks` keeps what it held.
  if (content.empty()) return std::string();
  if (cancel.load(std::memory_order_relaxed)) return fail(ErrorKind::kCancelled, std::string(kCancelledMessage));
  const Extensions& ext = extensions();
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  for (cmark_syntax_extension* e : {ext.table, ext.strikethrough, ext.tasklist}) {
    if (e) cmark_parser_attach_syntax_extension(parser.get(), e);
  }
  // The parser does not look at the cancel flag; a cancellation that arrives while it works is
  // noticed by the writer.
  cmark_parser_feed(parser.get(), content.data(), content.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
  Writer writer(content, cancel);
  auto html = writer.run(document.get());
  // Filled only on success, so a failed or cancelled run leaves the caller's list as it was.
  if (html && blocks) *blocks = writer.blocks();
  return html;
}

}  // namespace

// Returns the writer's output without the sanitizer, with raw HTML from the text still in it.
Result<std::string> write_markdown_html(std::string_view content, const std::atomic<bool>& cancel) {
  return write_html(content, cancel, nullptr);
}

Result<std::string> render_markdown_html(std::string_view content, const std::atomic<bool>& cancel) {
  std::vector<WrittenBlock> blocks;
  auto html = write_html(content, cancel, &blocks);
  if (!html) return html;
  // The block offsets count bytes of exactly this string, so it must reach the sanitizer
  // unmodified.
  return sanitize_written_html(*html, blocks);
}

}  // namespace tw::markdown
