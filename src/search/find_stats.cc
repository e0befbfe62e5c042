#include "search/find_stats.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>

#include <re2/re2.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "search/pattern.h"
#include "search/words.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::search {
namespace {

// Turns ascending byte offsets of the text into UTF-16 positions, counting only the bytes in between.
class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text) : text_(text) {}

  std::uint64_t at(std::size_t byte) {
    std::uint64_t units = units_;
    for (std::size_t i = byte_; i < byte; ++i) {
      auto c = static_cast<unsigned char>(text_[i]);
      // A character's first byte is one unit; a four-byte character is a surrogate pair.
      units += static_cast<std::uint64_t>((c & 0xC0) != 0x80) + static_cast<std::uint64_t>(c >= 0xF0);
    }
    byte_ = byte;
    units_ = units;
    return units;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::uint64_t units_ = 0;
};

// The literal search as the editor does it: every character and the search text are compared in
// their compatibility decomposition, lower-cased unless case-sensitive, and a match covers the whole
// characters it touches. The folded copy is kept with the few places where a character's folded form
// differs in length from it, so that folded positions map back to the text.
class FoldedText {
 public:
  FoldedText(std::string_view text, bool case_sensitive) : text_(text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && case_sensitive) {
      same_as_text_ = true;
      return;
    }
    owned_.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
      auto c = static_cast<unsigned char>(text[pos]);
      if (c < 0x80) {
        owned_ += case_sensitive || c < 'A' || c > 'Z' ? static_cast<char>(c) : static_cast<char>(c + ('a' - 'A'));
        ++pos;
        continue;
      }
      const std::size_t start = pos;
      const char32_t cp = tw::text::next_code_point(text, pos);
      const std::string& form = fold_character(cp, case_sensitive);
      if (form.size() != pos - start) odd_.push_back({owned_.size(), start, form.size(), pos - start});
      owned_ += form;
    }
  }

  std::string_view folded() const { return same_as_text_ ? text_ : std::string_view(owned_); }

  // The text's character that the folded byte `f` came from, as [start, end) in the text.
  std::pair<std::size_t, std::size_t> character_at(std::size_t f) const {
    std::size_t source = f;
    auto it = std::upper_bound(odd_.begin(), odd_.end(), f, [](std::size_t v, const Odd& o) { return v < o.folded; });
    if (it != odd_.begin()) {
      const Odd& o = *std::prev(it);
      if (f < o.folded + o.folded_size) return {o.source, o.source + o.source_size};
      source = o.source + o.source_size + (f - o.folded - o.folded_size);
    }
    const std::size_t start = char_start_at_or_before(text_, source);
    std::size_t end = start;
    tw::text::next_code_point(text_, end);
    return {start, end};
  }

  // The folded position where the character after the one holding folded byte `f - 1` begins.
  std::size_t after_character(std::size_t f) const {
    auto it = std::upper_bound(odd_.begin(), odd_.end(), f - 1, [](std::size_t v, const Odd& o) { return v < o.folded; });
    if (it != odd_.begin()) {
      const Odd& o = *std::prev(it);
      if (f - 1 < o.folded + o.folded_size) return o.folded + o.folded_size;
    }
    return f;
  }

  static std::string fold_text(std::string_view text, bool case_sensitive) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status)) s = nfkd->normalize(s, status);
    if (!case_sensitive) s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
  }

 private:
  struct Odd {
    std::size_t folded;
    std::size_t source;
    std::size_t folded_size;
    std::size_t source_size;
  };

  const std::string& fold_character(char32_t cp, bool case_sensitive) {
    auto [it, inserted] = cache_.try_emplace(cp);
    if (inserted) {
      icu::UnicodeString one(static_cast<UChar32>(cp));
      std::string utf8;
      one.toUTF8String(utf8);
      it->second = fold_text(utf8, case_sensitive);
    }
    return it->second;
  }

  std::string_view text_;
  std::string owned_;
  bool same_as_text_ = false;
  std::vector<Odd> odd_;
  std::unordered_map<char32_t, std::string> cache_;
};

// Patterns the editor runs over several lines at once; with them it stops at the first match that
// fails the whole-word test, and so does this count.
bool editor_reads_across_lines(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\n' || c == '\r') return true;
    if (c == '\\' && i + 1 < pattern.size() && std::string_view("sWDnr").find(pattern[i + 1]) != std::string_view::npos) {
      return true;
    }
    if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == '^') return true;
  }
  return false;
}

// Finds the query's matches the way the editor's own search finds them, so that the count is the
// number of matches it highlights, steps through and replaces.
class FindMatcher {
 public:
  static Result<FindMatcher> build(std::string_view text, const FindQuery& query) {
    FindMatcher matcher;
    matcher.text_ = text;
    matcher.whole_word_ = query.whole_word;
    if (!query.use_regex) {
      matcher.query_ = FoldedText::fold_text(query.search, query.case_sensitive);
      matcher.folded_.emplace(text, query.case_sensitive);
      return matcher;
    }
    const std::string pattern = translate_user_pattern(query.search);
    RE2::Options options;
    options.set_case_sensitive(query.case_sensitive);
    options.set_log_errors(false);
    // "^" and "$" stand at line breaks, as in the editor.
    auto re = std::make_unique<RE2>("(?m)" + pattern, options);
    if (!re->ok()) return fail(ErrorKind::kInvalidPattern, "Invalid regex: " + re->error());
    matcher.re_ = std::move(re);
    matcher.stop_at_rejected_ = editor_reads_across_lines(pattern);
    return matcher;
  }

  // The next match at or after `pos` (a position of the text); false at the end.
  bool next(std::size_t& pos, std::size_t& start, std::size_t& end) {
    if (!re_) return next_literal(pos, start, end);
    const re2::StringPiece subject(text_.data(), text_.size());
    while (pos <= text_.size()) {
      re2::StringPiece match;
      if (!re_->Match(subject, pos, text_.size(), RE2::UNANCHORED, &match, 1)) return false;
      start = static_cast<std::size_t>(match.data() - text_.data());
      end = start + match.size();
      pos = start == end ? char_start_at_or_after(text_, end + 1) : end;
      if (!whole_word_ || start == end || (editor_word_edge(text_, start) && editor_word_edge(text_, end))) {
        return true;
      }
      if (stop_at_rejected_) return false;
    }
    return false;
  }

 private:
  bool next_literal(std::size_t& pos, std::size_t& start, std::size_t& end) {
    const std::string_view folded = folded_->folded();
    if (query_.empty()) return false;
    std::size_t f = literal_pos_;
    while (f < folded.size()) {
      const std::size_t at = folded.find(query_, f);
      if (at == std::string_view::npos) break;
      start = folded_->character_at(at).first;
      end = folded_->character_at(at + query_.size() - 1).second;
      if (!whole_word_ || (editor_word_edge(text_, start) && editor_word_edge(text_, end))) {
        literal_pos_ = folded_->after_character(at + query_.size());
        pos = end;
        return true;
      }
      f = char_start_at_or_after(folded, at + 1);
    }
    literal_pos_ = folded.size();
    pos = text_.size() + 1;
    return false;
  }

  std::string_view text_;
  bool whole_word_ = false;
  std::unique_ptr<RE2> re_;
  bool stop_at_rejected_ = false;
  std::string query_;
  std::optional<FoldedText> folded_;
  std::size_t literal_pos_ = 0;
};

}  // namespace

Result<FindScanOutcome> editor_find_scan_blocking(std::string_view text, const FindQuery& query,
                                                  std::uint64_t selection_from, std::uint64_t selection_to,
                                                  const std::atomic<bool>& cancel, const FindLimits& limits) {
  auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
  if (query.search.empty()) return fail(kEmptyFindSearch);
  auto matcher = FindMatcher::build(text, query);
  if (!matcher) return fail(matcher.error());
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);

  FindScanOutcome outcome;
  StoredFindScan& scan = outcome.scan;
  Utf16Positions positions(text);
  const auto started = limits.now();
  std::size_t pos = 0;
  bool matched_before = false;
  std::size_t last_end = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (matcher->next(pos, start, end)) {
    // An empty match where the last one ended is not reported.
    if (start == end && matched_before && start == last_end) continue;
    if (scan.spans.size() < limits.max_kept_spans) scan.spans.push_back({positions.at(start), positions.at(end)});
    ++scan.match_count;
    if (limits.check_every != 0 && scan.match_count % limits.check_every == 0) {
      if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
      if (std::chrono::duration_cast<std::chrono::milliseconds>(limits.now() - started) > limits.time_budget) {
        scan.approximate = true;
        break;
      }
    }
    matched_before = true;
    last_end = end;
  }
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
  outcome.current_match = current_match_of(scan, selection_from, selection_to);
  return outcome;
}

std::uint64_t current_match_index(std::span<const FindSpan> spans, std::uint64_t selection_from,
                                  std::uint64_t selection_to) {
  if (spans.empty()) return 0;
  auto after = std::upper_bound(spans.begin(), spans.end(), selection_to,
                                [](std::uint64_t to, const FindSpan& span) { return to < span.start; });
  const auto p = static_cast<std::uint64_t>(after - spans.begin());
  if (p >= 1 && spans[p - 1].end > selection_from) return p;
  if (p < spans.size()) return p + 1;
  return 1;
}

std::uint64_t current_match_of(const StoredFindScan& scan, std::uint64_t selection_from, std::uint64_t selection_to) {
  if (scan.approximate || scan.spans.size() != scan.match_count) return 0;
  return current_match_index(scan.spans, selection_from, selection_to);
}

}  // namespace tw::search
