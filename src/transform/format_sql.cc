// sql.format: a token-based SQL layout. It accepts any text: whatever it cannot read passes through as written.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "transform/formatters.h"
#include "transform/indent.h"

namespace tw::transform {
namespace {

// Lays out SQL in one pass: Lexer cuts the text into tokens, and SqlPrinter writes each one after
// deciding on a space or a line break before it. format_sql joins them and shows the printer the
// next token that is not a comment. Tokens are views into the input, which must outlive both
// classes. The printer keeps a stack of nesting levels and one pending break, and finish must come
// last because it moves the output away. transform_sql_format then makes the line breaks uniform.
enum class Kind { Word, Number, String, QuotedName, Parameter, Operator, Open, Close, Comma, Semicolon, Dot,
                  LineComment, BlockComment, Directive };

// `text` is a view into the input, prefix and quotes included, so writing it back loses nothing.
struct Token {
  Kind kind;
  std::string_view text;
  bool own_line = false;  // a comment that starts its line in the input
};

// Bytes from 0x80 up count as word bytes, which keeps UTF-8 names whole without decoding. The
// parameter is unsigned because a signed char would never reach 0x80.
bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Leaves out the line feed, since directives are read within one line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// `upper` must be upper case and `pos` at most s.size(), or the subtraction below wraps. A word
// byte after the match refuses it, so "GOTO" does not match "GO".
bool starts_with_word(std::string_view s, std::size_t pos, std::string_view upper) {
  if (s.size() - pos < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const char c = s[pos + i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != upper[i]) return false;
  }
  return pos + upper.size() == s.size() || !is_word_byte(static_cast<unsigned char>(s[pos + upper.size()]));
}

// Holds only views and small values, so a copy is a cheap, independent lookahead that carries its
// own position and delimiter.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // Returns false at the end and leaves `t` untouched. Each true return has moved pos_ forward,
  // which is what ends the loops in format_sql. The order of the tests below matters, as several
  // tokens share a first character.
  bool next(Token& t) {
    // The start of the text counts as a line start, so a comment there has its own line.
    bool newline = pos_ == 0;
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r' ||
                                s_[pos_] == '\f' || s_[pos_] == '\v')) {
      if (s_[pos_] == '\n') newline = true;
      ++pos_;
    }
    if (pos_ >= s_.size()) return false;
    const std::size_t start = pos_;
    const char c = s_[pos_];
    // At the last character the NUL makes the two-character tests fail without reading past the
    // end.
    const char d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    t.own_line = false;
    const bool statement_start = statement_start_;
    statement_start_ = false;
    // The client's statement separator set by DELIMITER ends a statement wherever it stands.
    if (!delimiter_.empty() && s_.substr(pos_, delimiter_.size()) == delimiter_) {
      pos_ += delimiter_.size();
      statement_start_ = true;
      t = {Kind::Semicolon, s_.substr(start, pos_ - start)};
      return true;
    }
    // At the very start of a line only: an indented "go" is a column the layout put on a line of its own.
    const bool line_start = pos_ == 0 || s_[pos_ - 1] == '\n';
    // DELIMITER needs a statement start as well, GO does not. A refused directive changes nothing,
    // so the second test begins from the same position.
    if (line_start && ((statement_start && directive("DELIMITER", true)) || directive("GO", false))) {
      statement_start_ = true;
      t = {Kind::Directive, s_.substr(start, pos_ - start)};
      return true;
    }
    // A comment does not use up the statement start, so DELIMITER is still recognized after a
    // leading comment.
    if ((c == '-' && d == '-') || c == '#' || (c == '/' && d == '*')) statement_start_ = statement_start;
    if ((c == '-' && d == '-') || c == '#') {
      // find returns npos when no line feed follows; npos is the largest value, so min turns it
      // into the end of the text.
      pos_ = std::min(s_.find('\n', pos_), s_.size());
      std::string_view text = s_.substr(start, pos_ - start);
      while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
      t = {Kind::LineComment, text, newline};
      return true;
    }
    if (c == '/' && d == '*') {
      const std::size_t end = s_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? s_.size() : end + 2;
      t = {Kind::BlockComment, s_.substr(start, pos_ - start), newline};
      return true;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      quoted(c == '[' ? ']' : c);
      t = {c == '\'' ? Kind::String : Kind::QuotedName, s_.substr(start, pos_ - start)};
      return true;
    }
    // Prefixed strings: E'…' reads backslash escapes; U&'…' and U&"…" hold Unicode escapes.
    if ((c == 'E' || c == 'e' || c == 'N' || c == 'n' || c == 'X' || c == 'x' || c == 'B' || c == 'b') && d == '\'') {
      // Steps over the prefix letter because quoted expects pos_ on the quote; `start` keeps the
      // letter in the token.
      ++pos_;
      quoted('\'', c == 'E' || c == 'e');
      t = {Kind::String, s_.substr(start, pos_ - start)};
      return true;
    }
    if ((c == 'U' || c == 'u') && d == '&' && pos_ + 2 < s_.size() && (s_[pos_ + 2] == '\'' || s_[pos_ + 2] == '"')) {
      pos_ += 2;
      quoted(s_[pos_]);
      t = {s_[start + 2] == '\'' ? Kind::String : Kind::QuotedName, s_.substr(start, pos_ - start)};
      return true;
    }
    // On failure pos_ has not moved, and "$1" falls through to the word branch, which makes it a
    // Parameter because of its "$".
    if (c == '$' && dollar_quoted()) {
      t = {Kind::String, s_.substr(start, pos_ - start)};
      return true;
    }
    // Must precede the word test, since digits are word bytes too. The second condition reads ".5"
    // as a number and not as a dot.
    if (is_digit(c) || (c == '.' && is_digit(d))) {
      number();
      t = {Kind::Number, s_.substr(start, pos_ - start)};
      return true;
    }
    if (is_word_byte(static_cast<unsigned char>(c))) {
      // Stops where the delimiter begins, so "END$$" under the delimiter "$$" gives END and then
      // the separator.
      while (pos_ < s_.size() && is_word_byte(static_cast<unsigned char>(s_[pos_])) &&
             (delimiter_.empty() || s_.substr(pos_, delimiter_.size()) != delimiter_)) {
        ++pos_;
      }
      t = {c == '$' ? Kind::Parameter : Kind::Word, s_.substr(start, pos_ - start)};
      return true;
    }
    if ((c == ':' || c == '@') && d != ':' && is_word_byte(static_cast<unsigned char>(d))) {
      ++pos_;
      while (pos_ < s_.size() && is_word_byte(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      t = {Kind::Parameter, s_.substr(start, pos_ - start)};
      return true;
    }
    // Consumes one byte up front, so an unknown character still becomes a token and lexing goes
    // on.
    ++pos_;
    switch (c) {
      case '(': t = {Kind::Open, s_.substr(start, 1)}; return true;
      case ')': t = {Kind::Close, s_.substr(start, 1)}; return true;
      case ',': t = {Kind::Comma, s_.substr(start, 1)}; return true;
      case ';': statement_start_ = true; t = {Kind::Semicolon, s_.substr(start, 1)}; return true;
      case '.': t = {Kind::Dot, s_.substr(start, 1)}; return true;
      case '?': t = {Kind::Parameter, s_.substr(start, 1)}; return true;
      default: break;
    }
    // Operators: the longest run of operator characters that forms a known operator, else one character.
    static constexpr std::string_view kLong[] = {"->>", "<=>", "::", "<=", ">=", "<>", "!=", "||", "->", "=>",
                                                 "<<", ">>", "@>", "<@", "&&", "#>", "~*", "!~"};
    // The first match wins, so longer operators must stand before their own prefixes: "->>" before
    // "->", "<=>" before "<=".
    for (std::string_view op : kLong) {
      if (s_.substr(start, op.size()) == op) {
        pos_ = start + op.size();
        break;
      }
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      while (pos_ < s_.size() && (static_cast<unsigned char>(s_[pos_]) & 0xC0) == 0x80) ++pos_;
    }
    t = {Kind::Operator, s_.substr(start, pos_ - start)};
    return true;
  }

 private:
  // DELIMITER x or GO [count], alone on its line: a command of the client, not SQL. The line is the token.
  bool directive(std::string_view upper, bool takes_delimiter) {
    // pos_ and delimiter_ change only once the whole line has been accepted; after false the same
    // text is read as ordinary tokens.
    if (!starts_with_word(s_, pos_, upper)) return false;
    std::size_t p = pos_ + upper.size();
    const std::size_t line_end = std::min(s_.find('\n', p), s_.size());
    std::string_view rest = s_.substr(p, line_end - p);
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
    std::size_t lead = 0;
    while (lead < rest.size() && is_blank(rest[lead])) ++lead;
    const std::string_view argument = rest.substr(lead);
    if (takes_delimiter) {
      // "DELIMITER//" is refused for its missing blank, and an argument with a blank inside is
      // refused too.
      if (lead == 0 || argument.empty() || argument.find_first_of(" \t") != std::string_view::npos) return false;
      // A plain ";" is stored as empty, which switches the delimiter tests off and leaves the work
      // to the semicolon case.
      delimiter_ = argument == ";" ? std::string_view() : argument;
    } else if ((!argument.empty() && lead == 0) ||
               !std::all_of(argument.begin(), argument.end(), [](char ch) { return is_digit(ch); })) {
      // "GO" and "GO 5" are accepted; "GO;" and "GO x" end here.
      return false;
    }
    // The token stops before the line's trailing blanks, which next then skips.
    pos_ = p + rest.size();
    return true;
  }

  // A quoted text ends at its quote; a doubled quote stands for itself, and with `backslash` so does any
  // character after a backslash.
  void quoted(char q, bool backslash = false) {
    // pos_ must be on the opening quote, and ends just past the closing one. For a bracketed name
    // `q` is the closing bracket.
    const std::size_t start = pos_;
    // The final NUL ends the character list for find_first_of; it is not a stop itself.
    const char stops[] = {q, '\\', '\0'};
    ++pos_;
    for (;;) {
      const std::size_t end = backslash ? s_.find_first_of(stops, pos_) : s_.find(q, pos_);
      if (end == std::string_view::npos) {
        // An open quote runs to the end of the text, less its final white space, which the layout owns.
        pos_ = s_.size();
        while (pos_ > start + 1 && std::isspace(static_cast<unsigned char>(s_[pos_ - 1]))) --pos_;
        return;
      }
      pos_ = end + 1;
      if (s_[end] == '\\') {
        // After a backslash at the very end this puts pos_ one past the text. The next search then
        // finds nothing and the open-quote branch sets it back.
        ++pos_;
        continue;
      }
      // In 'it''s' the second quote is followed by another, so both are skipped and the string
      // goes on as one token.
      if (pos_ < s_.size() && s_[pos_] == q) {
        ++pos_;
        continue;
      }
      return;
    }
  }

  bool dollar_quoted() {
    std::size_t p = pos_ + 1;
    // A tag is a name that does not start with a digit ($1 is a parameter).
    if (p < s_.size() && is_digit(s_[p])) return false;
    while (p < s_.size() && is_word_byte(static_cast<unsigned char>(s_[p])) && s_[p] != '$') ++p;
    if (p >= s_.size() || s_[p] != '$') return false;
    // The tag includes both dollar signs, as in "$fn$", so only the same tag closes the string.
    // Without one, the string runs to the end.
    const std::string_view tag = s_.substr(pos_, p + 1 - pos_);
    const std::size_t end = s_.find(tag, p + 1);
    pos_ = end == std::string_view::npos ? s_.size() : end + tag.size();
    return true;
  }

  void number() {
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
      pos_ += 2;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      return;
    }
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    // The exponent is taken only when a digit follows, after a sign or not: "2E-3" is one number,
    // while "1em" leaves "em" to be read as a word.
    if (pos_ + 1 < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E') &&
        (is_digit(s_[pos_ + 1]) ||
         ((s_[pos_ + 1] == '+' || s_[pos_ + 1] == '-') && pos_ + 2 < s_.size() && is_digit(s_[pos_ + 2])))) {
      pos_ += 2;
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string_view delimiter_;  // set by DELIMITER; empty while ";" ends statements
  bool statement_start_ = true;
};

using WordSet = std::unordered_set<std::string_view>;

// Entries must be upper case, as they are looked up by the folded word. The other word sets are
// consulted only for words found here, so a word added to one of them alone has no effect.
const WordSet& reserved_words() {
  static const WordSet words = {
      "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTO_INCREMENT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
      "BINARY", "BOOLEAN", "BOTH", "BY", "CASCADE", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "COALESCE",
      "COLLATE", "COLUMN", "COMMIT", "CONFLICT", "CONSTRAINT", "COUNT", "CREATE", "CROSS", "CURRENT",
      "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATABASE", "DATE", "DECIMAL", "DECLARE", "DEFAULT",
      "DELETE", "DESC", "DISTINCT", "DO", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS", "EXPLAIN",
      "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION",
      "GRANT", "GROUP", "HAVING", "IF", "IGNORE", "ILIKE", "IN", "INDEX", "INNER", "INSERT", "INT", "INTEGER",
      "INTERSECT", "INTERVAL", "INTO", "IS", "JOIN", "KEY", "LAST", "LATERAL", "LEADING", "LEFT", "LIKE", "LIMIT",
      "MAX", "MIN", "NATURAL", "NEXT", "NO", "NOT", "NOTHING", "NULL", "NULLIF", "NULLS", "NUMERIC", "OF", "OFFSET",
      "ON", "ONLY", "OR", "ORDER", "OUTER", "OVER", "PARTITION", "PRECEDING", "PRIMARY", "PROCEDURE", "RANGE",
      "RECURSIVE", "REAL", "REFERENCES", "REPLACE", "RESTRICT", "RETURNING", "RETURNS", "REVOKE", "RIGHT",
      "ROLLBACK", "ROW", "ROWS", "SCHEMA", "SELECT", "SET", "SIMILAR", "SMALLINT", "SOME", "SUM", "TABLE", "TEXT",
      "THEN", "TIME", "TIMESTAMP", "TO", "TOP", "TRAILING", "TRANSACTION", "TRIGGER", "TRIM", "TRUE", "TRUNCATE",
      "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "VARCHAR", "VIEW", "WHEN", "WHERE", "WINDOW",
      "WITH", "WITHOUT", "ZONE"};
  return words;
}

// Clauses that start a line of their own at the block's level; their content is indented one level more.
const WordSet& clause_words() {
  static const WordSet words = {"SELECT", "FROM", "WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "OFFSET", "FETCH",
                                "UNION", "INTERSECT", "EXCEPT", "INSERT", "VALUES", "UPDATE", "SET", "DELETE",
                                "RETURNING", "WITH", "WINDOW", "CREATE", "ALTER", "DROP", "TRUNCATE"};
  return words;
}

// Words that stay on their clause's line ("GROUP BY", "UNION ALL", "INSERT INTO", "SELECT DISTINCT").
const WordSet& clause_continuations() {
  static const WordSet words = {"BY", "ALL", "DISTINCT", "INTO", "FROM", "TABLE", "VIEW", "INDEX", "RECURSIVE",
                                "OR", "REPLACE", "IF", "NOT", "EXISTS", "UNIQUE", "TOP"};
  return words;
}

// Used to break once per join: in "LEFT OUTER JOIN" only LEFT starts a line.
const WordSet& join_modifiers() {
  static const WordSet words = {"LEFT", "RIGHT", "INNER", "FULL", "CROSS", "NATURAL", "OUTER"};
  return words;
}

// Reserved words written like functions, without a space before their parenthesis.
const WordSet& function_words() {
  static const WordSet words = {"AVG", "CAST", "CHAR", "COALESCE", "COUNT", "DATE", "DECIMAL", "EXTRACT", "LEFT",
                                "MAX", "MIN", "NULLIF", "NUMERIC", "REPLACE", "RIGHT", "SUM", "TIME", "TIMESTAMP",
                                "TRIM", "VARCHAR", "FLOAT", "DOUBLE"};
  return words;
}

// Block is a statement or subquery whose clauses get their own lines. Inline is any other
// parenthesis, where keywords cause no clause breaks. Case spans CASE to END.
enum class Frame { Block, Inline, Case };

// In a Block, content equals base until the first clause makes it base + 1. A Case holding
// SIZE_MAX in both stays on its line.
struct Level {
  Frame frame;
  std::size_t base;     // where clause keywords (or END) go
  std::size_t content;  // where a clause's content lines go
  bool clause = false;  // a clause has begun in this block
};

// Line breaks are delayed: break_at only notes one and the next write carries it out, so a later
// decision can replace or cancel it and none is left over at the end. The bottom Block of stack_
// is never popped. The settings are held by reference and must outlive the printer.
class SqlPrinter {
 public:
  SqlPrinter(const SqlFormatSettings& settings, std::size_t reserve)
      : unit_(settings.use_tabs ? std::string(1, '\t') : std::string(settings.indent_width, ' ')),
        settings_(settings) {
    out_.reserve(reserve);
    stack_.push_back({Frame::Block, 0, 0});
  }

  // `next` is the following token that is not a comment, or null at the end.
  void token(const Token& t, const Token* next) {
    upper_.clear();
    if (t.kind == Kind::Word) {
      for (char c : t.text) upper_ += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      // A name after a dot is never a keyword ("t.order").
      reserved_ = prev_kind_ != Kind::Dot && reserved_words().contains(upper_);
    } else {
      reserved_ = false;
    }
    // Empty unless the token is a reserved word, so the keyword comparisons below fail for names
    // and strings. It views upper_, which the next token overwrites.
    const std::string_view word = reserved_ ? std::string_view(upper_) : std::string_view();
    const std::string_view text = reserved_ && settings_.uppercase ? std::string_view(upper_) : t.text;
    Level& top = stack_.back();

    switch (t.kind) {
      case Kind::LineComment:
      case Kind::BlockComment: comment(t); return;
      case Kind::Directive:
        // Starts afresh, so a parenthesis or CASE left open does not indent the statements that
        // follow.
        stack_.assign(1, {Frame::Block, 0, 0});
        if (!out_.empty()) break_at(0);
        write(t.text, false);
        blank_lines_ = settings_.lines_between_queries;
        break_at(0);
        set_prev(t, word);
        return;
      case Kind::Semicolon:
        stack_.assign(1, {Frame::Block, 0, 0});
        write(t.text, false);
        // Kept until the next newline call, which adds these blank lines before the next
        // statement.
        blank_lines_ = settings_.lines_between_queries;
        break_at(0);
        set_prev(t, word);
        return;
      case Kind::Comma:
        write(t.text, false);
        // Only lists directly in a clause are split by line; the commas of a call such as f(a, b)
        // stay in an Inline frame.
        if (top.frame == Frame::Block && top.clause) break_at(top.content);
        set_prev(t, word);
        return;
      case Kind::Open: {
        const bool block = next && next->kind == Kind::Word &&
                           (eq_upper(next->text, "SELECT") || eq_upper(next->text, "WITH"));
        // "count(", "name(" are calls; "INTO t (" and "TABLE t (" name columns.
        const bool tight = prev_kind_ == Kind::Word && !(prev_reserved_ && !function_words().contains(prev_word_)) &&
                           before_prev_word_ != "INTO" && before_prev_word_ != "TABLE";
        // Tight for plain names and function words: "count(" but "IN (". For "INTO t (" the table
        // name leaves prev_word_ empty and before_prev_word_ holds INTO, which brings the space
        // back.
        write(t.text, !tight && space_allowed());
        if (block) {
          // Must follow the write, which may have begun a new line and changed line_level_. With
          // the parenthesis on a line at level 1, the subquery's clauses go to level 2 and their
          // content to level 3.
          stack_.push_back({Frame::Block, line_level_ + 1, line_level_ + 1});
          break_at(line_level_ + 1);
        } else {
          stack_.push_back({Frame::Inline, line_level_, line_level_});
        }
        open_levels_.push_back(line_level_);
        set_prev(t, word);
        return;
      }
      case Kind::Close: {
        while (stack_.size() > 1 && stack_.back().frame == Frame::Case) stack_.pop_back();
        // With no open parenthesis left, an extra ")" is simply written and the bottom level
        // stays.
        if (stack_.size() > 1) {
          const bool block = stack_.back().frame == Frame::Block;
          stack_.pop_back();
          const std::size_t level = open_levels_.back();
          open_levels_.pop_back();
          // A subquery's ")" goes on its own line, at the level of the line that opened it.
          if (block) break_at(level);
        }
        write(t.text, false);
        set_prev(t, word);
        return;
      }
      default: break;
    }

    // Only a Block gives keywords a layout role, so the FROM in "EXTRACT(YEAR FROM d)" stays on
    // its line.
    if (reserved_ && top.frame == Frame::Block) {
      const bool continues = prev_clause_ && clause_continuations().contains(word);
      if (continues) {
        // Cancels the break that the clause word before it had requested, which keeps "GROUP BY"
        // together.
        pending_break_ = false;
        write(text, true);
        set_prev(t, word);
        // set_prev clears this flag, so it is set again afterwards; that lets chains such as
        // "CREATE OR REPLACE VIEW" stay on one line.
        prev_clause_ = true;
        break_at(top.content);
        return;
      }
      // SET right after a reserved word is not a clause, as in "ON DELETE SET NULL"; in "UPDATE t
      // SET" it follows a name and starts a line.
      if (clause_words().contains(word) && !(word == "SET" && prev_reserved_)) {
        top.clause = true;
        top.content = top.base + 1;
        // The write carries out this break, and the one after it sends the content to the next
        // line: a top-level SELECT stands at level 0, its columns at level 1.
        break_at(top.base);
        write(text, true);
        set_prev(t, word);
        prev_clause_ = true;
        break_at(top.content);
        return;
      }
      const bool join_start = (word == "JOIN" && !join_modifiers().contains(prev_word_)) ||
                              (join_modifiers().contains(word) && !join_modifiers().contains(prev_word_) && next &&
                               next->kind == Kind::Word && (eq_upper(next->text, "JOIN") || eq_upper(next->text, "OUTER")));
      if (join_start || ((word == "AND" || word == "OR") && !between_)) {
        if (top.clause) break_at(top.content);
      }
    }
    // Cleared after the break test above, so in "a BETWEEN 1 AND 2 AND b = 3" the first AND stays
    // on the line and the second starts a new one.
    if (word == "AND" && between_) between_ = false;
    if (word == "BETWEEN") between_ = true;

    if (reserved_ && word == "CASE") {
      write(text, true);
      if (top.frame == Frame::Block) {
        // Read after CASE is written, so END lines up with the line that holds CASE, and WHEN and
        // ELSE go one level deeper.
        stack_.push_back({Frame::Case, line_level_, line_level_ + 1});
      } else {
        // Inside parentheses or another CASE the whole expression stays on its line.
        stack_.push_back({Frame::Case, SIZE_MAX, SIZE_MAX});
      }
      set_prev(t, word);
      return;
    }
    if (reserved_ && top.frame == Frame::Case) {
      if (word == "WHEN" || word == "ELSE") {
        if (top.content != SIZE_MAX) break_at(top.content);
      } else if (word == "END") {
        // Copied first, because `top` refers to the element that pop_back removes.
        const std::size_t base = top.base;
        stack_.pop_back();
        if (base != SIZE_MAX) break_at(base);
      }
    }

    // A sign is unary when no operand precedes it: "SELECT -1" and "= -1" keep the sign on the
    // number, "a - 1" does not.
    const bool unary = t.kind == Kind::Operator && (t.text == "-" || t.text == "+") &&
                       (prev_kind_ == Kind::Operator || prev_kind_ == Kind::Open || prev_kind_ == Kind::Comma ||
                        (prev_kind_ == Kind::Word && prev_reserved_) || out_.empty());
    const bool tight_before = t.kind == Kind::Dot || (t.kind == Kind::Operator && t.text == "::");
    write(text, !tight_before && space_allowed());
    set_prev(t, word);
    // Set after set_prev, which clears it.
    after_unary_ = unary;
  }

  // A pending break is dropped, and exactly one line break ends any output. Empty output stays
  // empty.
  std::string finish() {
    if (!out_.empty()) out_ += settings_.line_break;
    return std::move(out_);
  }

 private:
  // Needed for the lookahead token, whose text has not been folded; `upper` must already be upper
  // case.
  static bool eq_upper(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
      if (c != upper[i]) return false;
    }
    return true;
  }

  // No space after an opening parenthesis, a dot, "::" or a unary sign.
  bool space_allowed() const {
    return !(prev_kind_ == Kind::Open || prev_kind_ == Kind::Dot || (prev_kind_ == Kind::Operator && prev_text_ == "::") ||
             after_unary_);
  }

  void set_prev(const Token& t, std::string_view word) {
    prev_kind_ = t.kind;
    prev_text_ = t.text;
    prev_reserved_ = reserved_;
    // The swap must come before the assignment, or the older word would be lost. It also reuses
    // both buffers.
    before_prev_word_.swap(prev_word_);
    // A copy, because `word` may view upper_, which is cleared for the next token.
    prev_word_.assign(word);
    prev_clause_ = false;
    after_unary_ = false;
  }

  void break_at(std::size_t level) {
    pending_break_ = true;
    pending_level_ = level;
  }

  void newline(std::size_t level) {
    if (!out_.empty()) {
      // Writes one break more than blank_lines_, so a value of 1 gives two breaks and thus one
      // empty line.
      for (std::size_t i = 0; i <= blank_lines_; ++i) out_ += settings_.line_break;
      for (std::size_t i = 0; i < level; ++i) out_ += unit_;
    }
    blank_lines_ = 0;
    line_level_ = level;
  }

  // A pending break takes the place of the space. Nothing is put before the first text of the
  // output.
  void write(std::string_view text, bool space) {
    if (pending_break_) {
      newline(pending_level_);
      pending_break_ = false;
    } else if (space && !out_.empty()) {
      out_ += ' ';
    }
    out_ += text;
  }

  void comment(const Token& t) {
    const bool line = t.kind == Kind::LineComment;
    if (t.own_line && !out_.empty()) {
      // The comment takes the level of the token to come when a break is waiting, and that token
      // then gets the same level.
      const std::size_t level = pending_break_ ? pending_level_ : line_level_;
      newline(level);
      out_ += t.text;
      break_at(level);
      return;
    }
    // A pending break is left waiting, so a note after "SELECT 1;" stays on that statement's line.
    if (!out_.empty()) out_ += ' ';
    out_ += t.text;
    // Something must end the line after a line comment, or the next token would become part of it.
    // A break already noted keeps its level.
    if (line && !pending_break_) break_at(line_level_);
    after_unary_ = false;
    // Hides an opening parenthesis or dot from space_allowed, so a space follows the comment.
    if (!line && !pending_break_) prev_kind_ = Kind::BlockComment;
  }

  std::string out_;
  std::string unit_;
  const SqlFormatSettings& settings_;
  std::vector<Level> stack_;
  // The line level at each open parenthesis, pushed and popped together with its frame.
  std::vector<std::size_t> open_levels_;
  std::string upper_;
  std::string prev_word_;
  std::string before_prev_word_;
  std::string_view prev_text_;
  Kind prev_kind_ = Kind::Semicolon;
  bool reserved_ = false;
  bool prev_reserved_ = false;
  bool prev_clause_ = false;
  bool after_unary_ = false;
  bool between_ = false;
  bool pending_break_ = false;
  std::size_t pending_level_ = 0;
  // The level of the line now being written; nested levels are counted from it.
  std::size_t line_level_ = 0;
  std::size_t blank_lines_ = 0;
};

}  // namespace

std::string format_sql(std::string_view text, const SqlFormatSettings& settings) {
  // Reserves a quarter more than the input for added breaks and indentation, so 400 bytes reserve
  // 500.
  SqlPrinter printer(settings, text.size() + text.size() / 4);
  Lexer lexer(text);
  Token current{};
  Token next{};
  bool has_current = lexer.next(current);
  while (has_current) {
    // Comments are skipped when looking ahead, so "(-- note\nSELECT" is still a subquery.
    Lexer peek = lexer;
    // A DELIMITER met while looking ahead changes only the copy; `lexer` reads it again in its
    // turn.
    bool has_next = false;
    while ((has_next = peek.next(next)) && (next.kind == Kind::LineComment || next.kind == Kind::BlockComment)) {
    }
    printer.token(current, has_next ? &next : nullptr);
    has_current = lexer.next(current);
  }
  return printer.finish();
}

TransformationOutcome transform_sql_format(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // The setting holds 8 bits; wider indentation is clamped.
  const SqlFormatSettings settings{indent.use_tabs, std::min<uint32_t>(indent.width, 255), true, 1,
                                   auto_line_break(ctx.text)};
  std::string out = format_sql(ctx.text, settings);
  // Empty input gives empty output from format_sql, so the result is then a single line feed.
  if (!out.ends_with('\n')) out += '\n';
  // CR LF when the formatted text's last line feed follows a carriage return; LF everywhere otherwise.
  const bool crlf = out.size() >= 2 && out[out.size() - 2] == '\r';
  std::string lf;
  lf.reserve(out.size());
  // Comments and strings that span lines still carry the input's breaks here, so all pairs are
  // first reduced to LF. A carriage return not followed by a line feed is kept.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    lf += out[i];
  }
  if (crlf) {
    out.clear();
    // As the pairs are already reduced, "\r\n" cannot turn into "\r\r\n".
    for (char c : lf) {
      if (c == '\n') out += '\r';
      out += c;
    }
  } else {
    out = std::move(lf);
  }
  return transformation_outcome(ctx, std::move(out), "Formatted SQL.", "SQL is already formatted.");
}

}  // namespace tw::transform
