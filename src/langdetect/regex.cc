/*
 * Translates one pattern syntax into parallel forms and runs them on RE2 or PCRE2. Translator
 * walks the source once and writes four texts: exact RE2, exact PCRE2 with Unicode word rules, a
 * relaxed RE2 form for prefiltering, and an ASCII form. Regex keeps them and builds each engine's
 * program at most once. Subject records what a text contains, which steers the choice of engine.
 * RegexSet tests many patterns in one RE2 scan and asks members singly where that scan is not
 * exact or not available.
 */
#include "langdetect/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// Unicode White_Space, spelled out: RE2's \s is ASCII and leaves out VT.
constexpr std::string_view kSpaceMembers =
    R"(\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
// The same members in an ASCII text: the rest of them cannot occur there, and leaving them out makes a
// set of patterns several times cheaper to compile.
constexpr std::string_view kAsciiSpaceMembers = R"(\x{9}-\x{D}\x{20})";
// \h and \v as PCRE2 reads them, spelled out: RE2 knows no \h, and its \v is the vertical tab alone.
constexpr std::string_view kHorizontalSpaceMembers =
    R"(\x{9}\x{20}\x{A0}\x{1680}\x{180E}\x{2000}-\x{200A}\x{202F}\x{205F}\x{3000})";
constexpr std::string_view kAsciiHorizontalSpaceMembers = R"(\x{9}\x{20})";
constexpr std::string_view kVerticalSpaceMembers = R"(\x{A}-\x{D}\x{85}\x{2028}\x{2029})";
constexpr std::string_view kAsciiVerticalSpaceMembers = R"(\x{A}-\x{D})";
// Unicode \w: Alphabetic, Mark, Decimal_Number, Connector_Punctuation, Join_Control.
constexpr std::string_view kWordMembers = R"(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D})";
// Every Unicode word character is an ASCII one or lies outside ASCII. The filter may let through more
// than the exact pattern matches, never less; Unicode categories here would make each set of patterns
// take a tenth of a second to compile, in the first detection of a text with non-ASCII letters.
constexpr std::string_view kWordSuperset = R"(0-9A-Za-z_\x{80}-\x{10FFFF})";

std::string word_class(bool negated) {
  return std::string(negated ? "[^" : "[") + std::string(kWordMembers) + "]";
}

// True builds \b, false \B. The lookarounds compare the characters on both sides; at either end of
// the text the missing neighbour counts as a non-word character.
std::string pcre2_boundary(bool inside_word_edge) {
  const std::string w = std::string(kWordMembers);
  if (inside_word_edge) return "(?:(?<=[" + w + "])(?![" + w + "])|(?<![" + w + "])(?=[" + w + "]))";
  return "(?:(?<=[" + w + "])(?=[" + w + "])|(?<![" + w + "])(?![" + w + "]))";
}

bool is_free_space(std::string_view source, std::size_t pos, std::size_t& length) {
  std::size_t next = pos;
  // Decodes a whole code point, so a multi-byte space such as U+00A0 is skipped in one piece and
  // never split.
  const char32_t c = next_code_point(source, next);
  length = next - pos;
  return is_white_space(c);
}

// A cursor over the source that appends to all forms in step, so they stay aligned construct by
// construct. Each successful step consumes input, which ends the loop in run(); a refused one
// leaves its message in error_. One instance serves one pattern.
class Translator {
 public:
  explicit Translator(std::string_view source) : source_(source) {}

  Result<TranslatedPattern> run() {
    while (pos_ < source_.size()) {
      if (!step()) return fail(error_);
    }
    // Only an open class is noticed here; unbalanced parentheses are passed on for the engines to
    // judge.
    if (in_class_) return fail("unclosed character class");
    return out_;
  }

 private:
  void emit(std::string_view all) { emit(all, all, all); }
  void emit(std::string_view re2, std::string_view pcre2) { emit(re2, pcre2, re2); }
  void emit(std::string_view re2, std::string_view pcre2, std::string_view relaxed) {
    emit(re2, pcre2, relaxed, re2);
  }
  void emit(std::string_view re2, std::string_view pcre2, std::string_view relaxed, std::string_view ascii) {
    out_.re2 += re2;
    out_.pcre2 += pcre2;
    out_.relaxed += relaxed;
    out_.ascii += ascii;
  }
  // The same text for the three Unicode forms, and `ascii` for the form that only reads ASCII texts.
  void emit_unicode(std::string_view all, std::string_view ascii) { emit(all, all, all, ascii); }
  bool refuse(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool free_spacing() const { return x_stack_.back(); }

  // The forms never carry the x flag, so its blanks and comments have to vanish here. step() calls
  // this before it looks at in_class_, so under x a literal space or # must be escaped inside a
  // class too: `[a b]` comes out as `[ab]`.
  bool skip_free_space() {
    if (!free_spacing()) return false;
    std::size_t length = 0;
    if (is_free_space(source_, pos_, length)) {
      pos_ += length;
      return true;
    }
    if (source_[pos_] == '#') {
      const std::size_t newline = source_.find('\n', pos_);
      pos_ = newline == std::string_view::npos ? source_.size() : newline + 1;
      return true;
    }
    return false;
  }

  bool step() {
    if (skip_free_space()) return true;
    const char c = source_[pos_];
    if (c == '\\') return escape();
    if (in_class_) return class_char();
    if (c == '[') {
      in_class_ = true;
      ++pos_;
      emit("[");
      class_negated_ = false;
      if (pos_ < source_.size() && source_[pos_] == '^') {
        emit("^");
        class_negated_ = true;
        ++pos_;
      }
      // A "]" directly after "[" or "[^" is a member, not the end: `[]a]` is emitted as `[\]a]`.
      if (pos_ < source_.size() && source_[pos_] == ']') {
        emit(R"(\])");
        ++pos_;
      }
      return true;
    }
    if (c == '(') return group_open();
    if (c == ')') {
      // The bottom entry belongs to the pattern as a whole and must stay, since free_spacing()
      // reads back(). A surplus ")" is still emitted.
      if (x_stack_.size() > 1) x_stack_.pop_back();
      emit(")");
      ++pos_;
      return true;
    }
    emit(source_.substr(pos_, 1));
    ++pos_;
    return true;
  }

  bool class_char() {
    const char c = source_[pos_];
    if (c == ']') {
      in_class_ = false;
      emit("]");
      ++pos_;
      return true;
    }
    if (c == '[') {
      if (source_.substr(pos_, 2) == "[:") {
        const std::size_t end = source_.find(":]", pos_ + 2);
        if (end == std::string_view::npos) return refuse("unclosed POSIX class");
        // Copied in one piece so that the "]" of ":]" is not taken for the end of the class.
        emit(source_.substr(pos_, end + 2 - pos_));
        pos_ = end + 2;
        return true;
      }
      return refuse("nested character classes are not supported");
    }
    emit(source_.substr(pos_, 1));
    ++pos_;
    return true;
  }

  bool escape() {
    if (pos_ + 1 >= source_.size()) return refuse("trailing backslash");
    const char e = source_[pos_ + 1];
    // Both characters are consumed before the switch, so later code finds the backslash at pos_ -
    // 2.
    pos_ += 2;
    switch (e) {
      case 's':
        if (in_class_) emit_unicode(kSpaceMembers, kAsciiSpaceMembers);
        else emit_unicode("[" + std::string(kSpaceMembers) + "]", "[" + std::string(kAsciiSpaceMembers) + "]");
        return true;
      case 'S':
        // The space members can be spliced into an open class, but their complement cannot be
        // written as a plain member list.
        if (in_class_) return refuse(R"(\S inside a character class is not supported)");
        emit_unicode("[^" + std::string(kSpaceMembers) + "]", "[^" + std::string(kAsciiSpaceMembers) + "]");
        return true;
      case 'h':
      case 'H':
      case 'v':
      case 'V':
        return space_class(e);
      case 'd':
        // \p{Nd} stands by itself inside and outside a class, while the ASCII range needs its own
        // brackets outside: `\d` gives `[0-9]`, `[\d.]` gives `[0-9.]`.
        emit_unicode(R"(\p{Nd})", in_class_ ? "0-9" : "[0-9]");
        return true;
      case 'D':
        emit_unicode(R"(\P{Nd})", in_class_ ? R"(\P{Nd})" : "[^0-9]");
        return true;
      case 'w':
        // Marks a pattern whose RE2 form reads words as ASCII only; RegexSet::matching rechecks
        // such a pattern when the text has other word characters.
        out_.word_sensitive = true;
        // The relaxed form must match at least where the exact one does: a negated class is widened
        // by leaving out fewer characters (the ASCII ones).
        if (in_class_) emit(R"(\w)", kWordMembers, class_negated_ ? R"(\w)" : kWordSuperset);
        else emit(R"(\w)", word_class(false), "[" + std::string(kWordSuperset) + "]");
        return true;
      case 'W':
        out_.word_sensitive = true;
        if (in_class_) return refuse(R"(\W inside a character class is not supported)");
        // The relaxed form accepts any character, newline included, and so covers whatever the
        // exact \W accepts.
        emit(R"(\W)", word_class(true), "(?s:.)");
        return true;
      case 'b':
      case 'B':
        if (in_class_) return refuse("a word boundary inside a character class");
        out_.word_sensitive = true;
        // Leaving the assertion out of the relaxed form can only let more through: `\bif\b`
        // becomes `if`, which also hits "elif" and is then settled by the exact pattern.
        emit(e == 'b' ? R"(\b)" : R"(\B)", pcre2_boundary(e == 'b'), "");
        return true;
      case 'p':
      case 'P': {
        std::size_t end = pos_ + 1;
        if (pos_ < source_.size() && source_[pos_] == '{') {
          end = source_.find('}', pos_);
          if (end == std::string_view::npos) return refuse("unclosed Unicode class name");
          ++end;
        }
        emit(source_.substr(pos_ - 2, end - (pos_ - 2)));
        pos_ = end;
        return true;
      }
      default:
        break;
    }
    if (static_cast<unsigned char>(e) >= 0x80 || e == ' ' || e == '\t' || e == '\n' || e == '\r') {
      // An escaped literal character (free spacing uses "\ " for a space).
      std::size_t start = pos_ - 1;
      std::size_t next = start;
      const char32_t ch = next_code_point(source_, next);
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\x{%X}", static_cast<unsigned>(ch));
      // Written as a code point, for example `\x{20}` for an escaped space, so that the engines
      // need not accept a backslash before such a character.
      emit(hex);
      pos_ = next;
      return true;
    }
    emit(source_.substr(pos_ - 2, 2));
    return true;
  }

  bool space_class(char e) {
    const bool horizontal = e == 'h' || e == 'H';
    const bool negated = e == 'H' || e == 'V';
    const std::string members(horizontal ? kHorizontalSpaceMembers : kVerticalSpaceMembers);
    const std::string ascii(horizontal ? kAsciiHorizontalSpaceMembers : kAsciiVerticalSpaceMembers);
    if (in_class_) {
      // Refused for the same reason as \S: a complement cannot be spliced into an open class.
      if (negated) return refuse(std::string("\\") + e + " inside a character class is not supported");
      emit_unicode(members, ascii);
    } else {
      const std::string open = negated ? "[^" : "[";
      emit_unicode(open + members + "]", open + ascii + "]");
    }
    return true;
  }

  bool group_open() {
    ++pos_;
    if (pos_ >= source_.size() || source_[pos_] != '?') {
      // A group starts with the x setting around it; popping the copy at ")" undoes changes made
      // inside the group.
      x_stack_.push_back(free_spacing());
      emit("(");
      return true;
    }
    // "(?" followed by flags and ")" or ":"; anything else ("(?P<", "(?<") is copied as it stands.
    std::size_t end = pos_ + 1;
    while (end < source_.size() && (std::isalpha(static_cast<unsigned char>(source_[end])) || source_[end] == '-')) {
      ++end;
    }
    // "(?:" has no flags, so `end` equals pos_ + 1 and it lands here as well: only "(" is emitted,
    // the cursor stays on "?", and later steps copy the rest.
    if (end >= source_.size() || (source_[end] != ')' && source_[end] != ':') || end == pos_ + 1 ||
        source_[pos_ + 1] == 'P') {
      x_stack_.push_back(free_spacing());
      emit("(");
      return true;
    }
    std::string_view flags = source_.substr(pos_ + 1, end - pos_ - 1);
    bool x = free_spacing();
    bool negate = false;
    std::string kept;
    // Takes x out of the flags and keeps the others: `(?ix-s:` turns free spacing on and is
    // emitted as `(?i-s:`.
    for (char f : flags) {
      if (f == '-') {
        negate = true;
        kept += f;
      } else if (f == 'x') {
        x = !negate;
      } else {
        kept += f;
      }
    }
    // Removing x can strand the minus: `(?i-x)` leaves "i-", which is cut to "i".
    if (!kept.empty() && kept.back() == '-') kept.pop_back();
    const bool scoped = source_[end] == ':';
    pos_ = end + 1;
    // A scoped group gets its own x level, popped at its ")". The bare form changes the current
    // level until the enclosing group closes, and `(?x)` alone emits nothing.
    if (scoped) {
      x_stack_.push_back(x);
      emit(kept.empty() ? "(?:" : "(?" + kept + ":");
    } else {
      x_stack_.back() = x;
      if (!kept.empty()) emit("(?" + kept + ")");
    }
    return true;
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  bool in_class_ = false;
  bool class_negated_ = false;
  // One entry per open group, plus the bottom one for the pattern; the last entry is the x setting
  // in force.
  std::vector<bool> x_stack_{false};
  TranslatedPattern out_;
  std::string error_;
};

RE2::Options re2_options() {
  RE2::Options options;
  // Errors are returned through the status of the caller, so RE2 need not print them as well.
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  return options;
}

// Working memory for PCRE2 matching: 32 offset pairs, enough for groups 0 to 31, and a JIT stack
// that grows from 32 KiB to 1 MiB. Copying is disabled because two owners would free the same
// blocks.
struct Pcre2Scratch {
  pcre2_match_data* data = pcre2_match_data_create(32, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  Pcre2Scratch() { pcre2_jit_stack_assign(context, nullptr, stack); }
  ~Pcre2Scratch() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  Pcre2Scratch(const Pcre2Scratch&) = delete;
  Pcre2Scratch& operator=(const Pcre2Scratch&) = delete;
};

Pcre2Scratch& pcre2_scratch() {
  // One per thread: a match writes into this memory, so threads that share a compiled pattern must
  // not share it. The next match on the same thread overwrites the offsets.
  thread_local Pcre2Scratch scratch;
  return scratch;
}

}  // namespace

Subject Subject::of(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // The word scan is skipped for pure ASCII. A text whose only non-ASCII characters are
  // punctuation has unicode_words false, because the ASCII reading of \w gives the same answers
  // there.
  return {text, !ascii && has_non_ascii_word_char(text), Engine::automatic, ascii};
}

Result<TranslatedPattern> translate_pattern(std::string_view source) { return Translator(source).run(); }

struct Regex::Pcre2Code {
  pcre2_code* code = nullptr;
  ~Pcre2Code() { pcre2_code_free(code); }
};

// Defined after Pcre2Code because destroying the owned pointer needs the complete type.
Regex::~Regex() = default;

Result<std::unique_ptr<Regex>> Regex::translate(std::string_view source) {
  auto translated = translate_pattern(source);
  if (!translated) return fail(translated.error());
  std::unique_ptr<Regex> regex(new Regex());
  regex->source_ = std::string(source);
  regex->translated_ = std::move(*translated);
  return regex;
}

// Builds both programs at once, so an engine's refusal comes back as an error value; with
// compile_deferred the same refusal would abort at the first match.
Result<std::unique_ptr<Regex>> Regex::compile(std::string_view source) {
  auto regex = translate(source);
  if (!regex) return regex;
  if (auto s = (*regex)->build_re2(); !s) return fail(s.error());
  if (auto s = (*regex)->build_pcre2(); !s) return fail(s.error());
  return regex;
}

Result<std::unique_ptr<Regex>> Regex::compile_deferred(std::string_view source) { return translate(source); }

Status Regex::build_re2() const {
  // Concurrent first users wait for a single build. A rejected pattern keeps its RE2 object, so
  // each later call reports the same error without compiling again.
  std::call_once(re2_once_, [this] { re2_ = std::make_unique<RE2>(translated_.re2, re2_options()); });
  if (!re2_->ok()) return fail(re2_->error());
  return {};
}

Status Regex::build_pcre2() const {
  std::call_once(pcre2_once_, [this] {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // Only "\n" ends a line for PCRE2, whatever default the library was built with; "\r" is an
    // ordinary character, as in RE2.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::string& pattern = translated_.pcre2;
    // The options bring PCRE2 in line with RE2: `$` without multiline matches only at the very
    // end, not before a final newline, and multiline `^` also matches after a final newline.
    // Invalid UTF-8 in a text is searched around instead of failing the match.
    pcre2_code* code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX |
            PCRE2_NEVER_BACKSLASH_C,
        &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      pcre2_error_ = reinterpret_cast<const char*>(message);
      // pcre2_ stays null, which marks the failure for later calls, since the once flag counts
      // this build as done.
      return;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter gives the same answers
    pcre2_ = std::make_unique<Pcre2Code>();
    pcre2_->code = code;
  });
  if (!pcre2_) return fail(pcre2_error_);
  return {};
}

namespace {

[[noreturn]] void refused_later(std::string_view source, const std::string& error) {
  std::fprintf(stderr, "pattern `%.*s` failed to compile on first use: %s\n", static_cast<int>(source.size()),
               source.data(), error.c_str());
  std::abort();
}

}  // namespace

// Matching has no way to return a compile error, so a pattern the engine rejects ends the process
// here.
const RE2& Regex::re2() const {
  if (auto s = build_re2(); !s) refused_later(source_, s.error().message);
  return *re2_;
}

const Regex::Pcre2Code& Regex::pcre2() const {
  if (auto s = build_pcre2(); !s) refused_later(source_, s.error().message);
  return *pcre2_;
}

// Returns byte offsets from the start of the text. `start` is passed as an offset rather than by
// cutting the text, so `^`, \b and lookbehind still see what comes before it. A group that took no
// part gives nullopt even though the pattern matched.
std::optional<MatchRange> Regex::find_at(const Subject& subject, std::size_t start, int group) const {
  const std::string_view text = subject.text;
  if (start > text.size()) return std::nullopt;
  if (!uses_pcre2(subject)) {
    re2::StringPiece groups[10];
    // RE2 fills group 0 up to the requested one, so this path serves groups 0 to 9; the PCRE2 path
    // goes up to 31.
    const int n = group + 1;
    if (n > 10 || !re2().Match(re2::StringPiece(text.data(), text.size()), start, text.size(), RE2::UNANCHORED,
                               groups, n)) {
      return std::nullopt;
    }
    if (groups[group].data() == nullptr) return std::nullopt;
    const auto begin = static_cast<std::size_t>(groups[group].data() - text.data());
    return MatchRange{begin, begin + groups[group].size()};
  }
  Pcre2Scratch& scratch = pcre2_scratch();
  const int rc = pcre2_match(pcre2().code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0,
                             scratch.data, scratch.context);
  // rc 0 means a match with more groups than the scratch holds; groups past rc did not take part.
  if (rc < 0 || (rc > 0 && rc <= group) || group >= 32) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data);
  // A group below the highest one that matched can still be unset: `(a)|(b)` on "b" gives rc 3
  // with group 1 unset.
  if (ovector[2 * group] == PCRE2_UNSET) return std::nullopt;
  return MatchRange{ovector[2 * group], ovector[2 * group + 1]};
}

bool Regex::is_match(const Subject& subject) const {
  if (!uses_pcre2(subject)) {
    // Asking for no groups lets RE2 stop as soon as a match is certain, without working out where
    // it lies.
    return re2().Match(re2::StringPiece(subject.text.data(), subject.text.size()), 0, subject.text.size(),
                       RE2::UNANCHORED, nullptr, 0);
  }
  return find_at(subject, 0).has_value();
}

// Matches come in text order without overlap, and empty ones count: `x*` on "ab" gives matches at
// 0, 1 and 2. The loop allows pos equal to the size so that the last of these is found.
std::vector<MatchRange> Regex::find_all(const Subject& subject) const {
  std::vector<MatchRange> found;
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (pos <= subject.text.size()) {
    auto match = find_at(subject, pos);
    if (!match) break;
    if (match->begin == match->end && last_end == match->end) {
      // No empty match right where the previous match ended: step over one character.
      if (pos >= subject.text.size()) break;
      next_code_point(subject.text, pos);
      continue;
    }
    found.push_back(*match);
    last_end = match->end;
    pos = match->end;
  }
  return found;
}

std::size_t Regex::count(const Subject& subject) const { return find_all(subject).size(); }

std::optional<std::string_view> Regex::first_group(const Subject& subject, int group) const {
  auto range = find_at(subject, 0, group);
  if (!range) return std::nullopt;
  // A view into the subject's text, valid as long as that text.
  return subject.text.substr(range->begin, range->end - range->begin);
}

RegexSet::Scan RegexSet::build_scan(const std::vector<const Regex*>& members, Form form) {
  RE2::Options options = re2_options();
  // All members share one program, so the memory budget is raised to 32 MiB for the whole set.
  options.set_max_mem(32 << 20);
  Scan scan;
  auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const TranslatedPattern& t = members[i]->translated();
    const std::string& source = form == Form::relaxed ? t.relaxed : form == Form::ascii ? t.ascii : t.re2;
    if (set->Add(source, nullptr) < 0) return {};
    scan.members.push_back(static_cast<int>(i));
  }
  // If compiling fails, the set stays null while members is filled; scan() then answers false and
  // matching() asks the members one by one.
  if (!scan.members.empty() && set->Compile()) scan.set = std::move(set);
  return scan;
}

// Stores the pointers without owning the patterns, which must outlive the set. Each scan sits
// behind a pointer because a once flag cannot be moved, while the set can. Nothing is compiled
// until a text needs that form.
RegexSet::RegexSet(std::vector<const Regex*> members)
    : members_(std::move(members)),
      all_(std::make_unique<LazyScan>()),
      ascii_(std::make_unique<LazyScan>()),
      relaxed_(std::make_unique<LazyScan>()) {}

const RegexSet::Scan& RegexSet::exact() const {
  std::call_once(all_->once, [this] { all_->scan = build_scan(members_, Form::exact); });
  return all_->scan;
}

const RegexSet::Scan& RegexSet::ascii() const {
  std::call_once(ascii_->once, [this] { ascii_->scan = build_scan(members_, Form::ascii); });
  return ascii_->scan;
}

const RegexSet::Scan& RegexSet::relaxed() const {
  std::call_once(relaxed_->once, [this] { relaxed_->scan = build_scan(members_, Form::relaxed); });
  return relaxed_->scan;
}

RegexSet::~RegexSet() = default;
RegexSet::RegexSet(RegexSet&&) noexcept = default;

bool RegexSet::scan(const Scan& scan, std::string_view text, std::vector<int>& matched) const {
  if (!scan.set) return scan.members.empty();
  std::vector<int> hits;
  RE2::Set::ErrorInfo info{};
  // Match returns false both for no hit and for a failed scan; only the error kind tells them
  // apart. A failed scan leaves `matched` untouched.
  if (!scan.set->Match(re2::StringPiece(text.data(), text.size()), &hits, &info) && info.kind != RE2::Set::kNoError) {
    return false;
  }
  for (int hit : hits) matched.push_back(scan.members[static_cast<std::size_t>(hit)]);
  return true;
}

// Returns the indexes of the matching members in ascending order. Texts without non-ASCII word
// characters take one exact scan; the others take the relaxed scan followed by single checks.
std::vector<int> RegexSet::matching(const Subject& subject) const {
  std::vector<int> matched;
  const bool unicode = subject.engine == Engine::pcre2 || (subject.engine == Engine::automatic && subject.unicode_words);
  // The ASCII form is limited to automatic mode, so a caller who forces an engine gets that
  // engine's full pattern.
  const bool ascii_scan = subject.ascii && subject.engine == Engine::automatic;
  if (!unicode && scan(ascii_scan ? ascii() : exact(), subject.text, matched)) {
    std::sort(matched.begin(), matched.end());
    return matched;
  }
  // On a text with non-ASCII word characters the relaxed scan names the candidates; only the
  // word-sensitive ones among them need the exact engine. Without a scan every member is asked alone.
  std::vector<int> candidates;
  // A forced PCRE2 run skips the prefilter, so each member is really matched by that engine.
  const bool prefiltered = unicode && subject.engine == Engine::automatic && scan(relaxed(), subject.text, candidates);
  if (!prefiltered) {
    candidates.resize(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) candidates[i] = static_cast<int>(i);
  }
  matched.clear();
  for (int i : candidates) {
    const Regex* member = members_[static_cast<std::size_t>(i)];
    // Without \w, \W or a boundary the relaxed text equals the exact one, so a hit for `^\s*#` is
    // final, whereas one for `\bif\b` still goes to is_match.
    const bool exact_already = prefiltered && !member->translated().word_sensitive;
    if (exact_already || member->is_match(subject)) matched.push_back(i);
  }
  std::sort(matched.begin(), matched.end());
  return matched;
}

}  // namespace tw::langdetect
