/*
 * Cuts text into lines, changes the case of single characters and rebuilds text as identifiers.
 * append_mapped does the case changes outside ASCII; append_upper and append_lower put a quick
 * ASCII path before it, and sponge case and the word functions build on those two. For an
 * identifier, convert_identifier_case gathers alphanumeric characters into a segment,
 * split_segment cuts it where the case changes, and WordWriter adds separator and casing. One
 * WordWriter must serve a whole call, because it remembers whether a word has been written.
 */
#include "transform/text_rules.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::transform {

bool TerminatedLines::next(TerminatedLine& line) {
  if (pos_ >= text_.size()) return false;
  const std::size_t start = pos_;
  const std::size_t lf = text_.find('\n', start);
  if (lf == std::string_view::npos) {
    line = {text_.substr(start), {}};
    pos_ = text_.size();
    return true;
  }
  // lf > start keeps the look back inside this line; with a LF as the very first byte there is
  // nothing before it. "a\r\n" gives the content "a" and the terminator "\r\n".
  const std::size_t content_end = lf > start && text_[lf - 1] == '\r' ? lf - 1 : lf;
  line = {text_.substr(start, content_end - start), text_.substr(content_end, lf + 1 - content_end)};
  pos_ = lf + 1;
  return true;
}

bool is_blank(std::string_view text) { return text::trim_start(text).empty(); }

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// A lone character has no context, so ICU's string mapping gives exactly its full mapping.
void append_mapped(std::string& out, char32_t c, CaseMap map) {
  UChar in[2] = {};
  int32_t in_length = 0;
  UBool error = false;
  // Gives one UTF-16 unit, or a surrogate pair above U+FFFF; hence the two places in the array.
  U16_APPEND(in, in_length, 2, static_cast<UChar32>(c), error);
  UChar mapped[8] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = map(mapped, 8, in, in_length, "", &status);
  // If the character can't be encoded or mapped, or the result doesn't fit, it is written
  // unchanged instead of being lost.
  if (error || U_FAILURE(status) || n > 8) {
    text::append_utf8(out, c);
    return;
  }
  // One character may map to several, so the whole result is walked, pair by pair where there are
  // surrogates.
  for (int32_t i = 0; i < n;) {
    UChar32 m;
    U16_NEXT(mapped, i, n, m);
    text::append_utf8(out, static_cast<char32_t>(m));
  }
}

}  // namespace

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return;
  }
  append_mapped(out, c, u_strToUpper);
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  append_mapped(out, c, u_strToLower);
}

bool is_sponge_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// On false, out keeps what was written up to the stop, so the caller has to discard it.
bool append_sponge_case(std::string& out, std::string_view text, const std::atomic<bool>* cancelled) {
  bool upper = true;
  for (std::size_t pos = 0; pos < text.size();) {
    if (cancelled && pos % 4096 == 0 && cancelled->load(std::memory_order_relaxed)) return false;
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(text, pos);
    if (!is_sponge_letter(c)) {
      // Copies the source bytes as they are, and leaves the turn alone: "a1b" becomes "A1b".
      out.append(text.substr(start, pos - start));
      continue;
    }
    upper ? append_upper(out, c) : append_lower(out, c);
    upper = !upper;
  }
  return true;
}

namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto ch = static_cast<UChar32>(c);
  // The number mask covers every numeric category, not just decimal digits, so a superscript two
  // stays inside a word.
  return u_hasBinaryProperty(ch, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(ch) & U_GC_N_MASK) != 0;
}

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// Lower case, with a capital sigma at the word's end as the final sigma.
void append_word_lower(std::string& out, const char32_t* word, std::size_t length, std::size_t from) {
  for (std::size_t i = from; i < length; ++i) {
    if (word[i] == kCapitalSigma && i + 1 == length) {
      text::append_utf8(out, kFinalSigma);
    } else {
      append_lower(out, word[i]);
    }
  }
}

// word must hold at least one character, since word[0] is read; split_segment passes no empty
// words.
void append_word(std::string& out, const char32_t* word, std::size_t length, bool capitalise) {
  if (!capitalise) {
    append_word_lower(out, word, length, 0);
    return;
  }
  append_upper(out, word[0]);
  append_word_lower(out, word, length, 1);
}

class WordWriter {
 public:
  WordWriter(std::string& out, IdentifierCase style) : out_(out), style_(style) {}

  void write(const char32_t* word, std::size_t length) {
    if (!first_) {
      if (style_ == IdentifierCase::Snake) out_.push_back('_');
      if (style_ == IdentifierCase::Kebab) out_.push_back('-');
      if (style_ == IdentifierCase::Title) out_.push_back(' ');
    }
    // Camel case writes no separator, so the capital alone marks where a later word starts; its
    // first word stays in lower case.
    const bool capitalise =
        style_ == IdentifierCase::Title || (style_ == IdentifierCase::Camel && !first_);
    append_word(out_, word, length, capitalise);
    first_ = false;
  }

 private:
  std::string& out_;
  IdentifierCase style_;
  bool first_ = true;
};

// The case last seen in the current word; Boundary means that no cased character has been seen
// yet.
enum class Mode { Boundary, Lower, Upper };

// Cuts between lower and upper (foo|Bar), and before the last capital of a run when a lower-case
// letter follows. In XMLParser the mode is Upper at P and a comes next, so "XML" is written and
// the new word starts at P.
void split_segment(const std::vector<char32_t>& s, WordWriter& writer) {
  std::size_t start = 0;
  Mode mode = Mode::Boundary;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const char32_t c = s[i];
    const char32_t n = s[i + 1];
    // Digits and uncased letters keep the mode before them, so foo1Bar is still cut before B, into
    // foo1 and Bar.
    const Mode after = is_lower(c) ? Mode::Lower : is_upper(c) ? Mode::Upper : mode;
    if (after == Mode::Lower && is_upper(n)) {
      writer.write(s.data() + start, i + 1 - start);
      start = i + 1;
      mode = Mode::Boundary;
    } else if (mode == Mode::Upper && is_upper(c) && is_lower(n)) {
      writer.write(s.data() + start, i - start);
      start = i;
      mode = Mode::Boundary;
    } else {
      mode = after;
    }
  }
  // The loop looks one character ahead and stops before the last one, so the last word is still
  // open here.
  if (start < s.size()) writer.write(s.data() + start, s.size() - start);
}

}  // namespace

// "XMLParser v2" in snake case gives "xml_parser_v2".
std::string convert_identifier_case(std::string_view text, IdentifierCase style) {
  std::string out;
  out.reserve(text.size() + 8);
  WordWriter writer(out, style);
  std::vector<char32_t> segment;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = text::next_code_point(text, pos);
    if (is_alphanumeric(c)) {
      segment.push_back(c);
      continue;
    }
    // Several separators in a row find the segment empty, so "a--b" gives two words and no empty
    // one between them.
    if (!segment.empty()) split_segment(segment, writer);
    segment.clear();
  }
  if (!segment.empty()) split_segment(segment, writer);
  return out;
}

}  // namespace tw::transform
