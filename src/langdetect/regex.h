// Regular expressions with the Unicode meaning of \w \d \s \b, served by two engines: RE2 for texts
// whose word characters are all ASCII (where its ASCII \w and \b agree with the Unicode ones) and
// PCRE2 for the rest. Patterns that never mention \w or \b run on RE2 for every text.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

#include <re2/re2.h>

namespace tw::langdetect {

enum class Engine { automatic, re2, pcre2 };

// A text to match against, with the one fact that decides the engine.
struct Subject {
  std::string_view text;
  bool unicode_words = false;  // holds a word character outside ASCII
  Engine engine = Engine::automatic;  // only tests comparing the engines choose one
  bool ascii = false;  // every byte is ASCII (false when unknown)

  static Subject of(std::string_view text);
  // A part of this subject (a line): it can only hold fewer non-ASCII word characters.
  Subject part(std::string_view piece) const { return {piece, unicode_words, engine, ascii}; }
};

struct MatchRange {
  std::size_t begin;
  std::size_t end;
};

// The pattern rewritten for each engine.
struct TranslatedPattern {
  std::string re2;
  std::string pcre2;
  // RE2 form that matches wherever the Unicode pattern does (and maybe elsewhere): \b and \B dropped,
  // \w widened to whole Unicode categories. A cheap filter before asking PCRE2.
  std::string relaxed;
  // RE2 form for texts that are all ASCII: \s and \d without their non-ASCII members.
  std::string ascii;
  bool word_sensitive = false;  // uses \w \W \b or \B
};

// Rewrites a source written with Unicode \w \d \s \b and optional free spacing "(?x)".
Result<TranslatedPattern> translate_pattern(std::string_view source);

class Regex {
 public:
  // Compiles once for both engines; the error is the engine's message.
  static Result<std::unique_ptr<Regex>> compile(std::string_view source);
  // Translates now and builds each engine's program on its first use: the built-in lists hold hundreds
  // of patterns and most texts never reach the PCRE2 side. An engine that refuses the pattern then aborts,
  // so only sources that compile() accepts (the tests compile every built-in one) may come here.
  static Result<std::unique_ptr<Regex>> compile_deferred(std::string_view source);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool is_match(const Subject& subject) const;
  // Successive non-overlapping matches, left to right.
  std::size_t count(const Subject& subject) const;
  std::vector<MatchRange> find_all(const Subject& subject) const;
  // Capture group `group` of the first match, when the pattern matches and the group took part.
  std::optional<std::string_view> first_group(const Subject& subject, int group = 1) const;

  std::string_view source() const { return source_; }
  const TranslatedPattern& translated() const { return translated_; }
  // Which engine reads `subject` for this pattern.
  bool uses_pcre2(const Subject& subject) const {
    if (subject.engine != Engine::automatic) return subject.engine == Engine::pcre2;
    return subject.unicode_words && translated_.word_sensitive;
  }

  // Searches from `start` (the text before it still counts for anchors and boundaries).
  std::optional<MatchRange> find_at(const Subject& subject, std::size_t start, int group = 0) const;

 private:
  Regex() = default;
  static Result<std::unique_ptr<Regex>> translate(std::string_view source);
  // Each engine's program, built once on first use; null with the error when the engine refused.
  const RE2& re2() const;
  struct Pcre2Code;
  const Pcre2Code& pcre2() const;
  Status build_re2() const;
  Status build_pcre2() const;

  std::string source_;
  TranslatedPattern translated_;
  mutable std::once_flag re2_once_;
  mutable std::unique_ptr<RE2> re2_;
  mutable std::once_flag pcre2_once_;
  mutable std::unique_ptr<Pcre2Code> pcre2_;
  mutable std::string pcre2_error_;
};

// Asks many patterns at once which of them match anywhere in a text: one RE2 scan when the engine can
// serve it, else one search per pattern.
class RegexSet {
 public:
  explicit RegexSet(std::vector<const Regex*> members);
  ~RegexSet();
  RegexSet(RegexSet&&) noexcept;
  RegexSet(const RegexSet&) = delete;
  RegexSet& operator=(const RegexSet&) = delete;

  // The indices (into the members) of the patterns that match, ascending.
  std::vector<int> matching(const Subject& subject) const;
  // Builds now what the first text would otherwise build: the scan of ASCII texts, the exact one of texts
  // with other characters, and the relaxed one that only texts with non-ASCII word characters need.
  void prepare_ascii_scan() const { (void)ascii(); }
  void prepare_scan() const { (void)exact(); }
  void prepare_unicode_scan() const { (void)relaxed(); }

 private:
  struct Scan {
    std::unique_ptr<RE2::Set> set;  // null when the set did not compile
    std::vector<int> members;       // set index -> member index
  };
  enum class Form { exact, ascii, relaxed };
  static Scan build_scan(const std::vector<const Regex*>& members, Form form);
  // False when the DFA ran out of memory; then the caller asks each pattern alone.
  bool scan(const Scan& scan, std::string_view text, std::vector<int>& matched) const;

  // Both scans are built on first use, so that a profile no text has asked about costs nothing. Relaxed
  // patterns widen \w to whole Unicode categories, which makes their set many times dearer to compile
  // than the exact one; only texts with non-ASCII word characters need it.
  struct LazyScan {
    std::once_flag once;
    Scan scan;
  };
  const Scan& exact() const;
  const Scan& ascii() const;
  const Scan& relaxed() const;

  std::vector<const Regex*> members_;
  std::unique_ptr<LazyScan> all_;      // every member: exact on texts whose word characters are ASCII
  std::unique_ptr<LazyScan> ascii_;    // every member: exact on texts that are all ASCII
  std::unique_ptr<LazyScan> relaxed_;  // every member relaxed: a superset of the matches on any text
};

}  // namespace tw::langdetect
