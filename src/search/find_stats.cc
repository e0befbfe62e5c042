#include "search/find_stats.h"

#include <algorithm>
#include <memory>
#include <string>

#include <re2/re2.h>

#include "search/pattern.h"
#include "search/words.h"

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

// Finds the query's next match. A case-sensitive literal is a plain substring search: no pattern
// size limit, and faster than the engine for the one string.
class FindMatcher {
 public:
  static Result<FindMatcher> build(const FindQuery& query) {
    FindMatcher matcher;
    matcher.literal_ = query.search;
    if (!query.use_regex && query.case_sensitive) return matcher;
    // A literal's whole-word test is done on each match with Unicode word characters (RE2's own \b
    // knows ASCII only); for a fixed string that is the same as wrapping it in \b.
    auto re = query.use_regex ? compile_search_pattern(query.search, query.case_sensitive, query.whole_word)
                              : compile_search_pattern(escape_literal_term(query.search), query.case_sensitive, false);
    if (!re) return fail("Invalid regex: " + re.error());
    matcher.re_ = std::move(re).value();
    return matcher;
  }

  // The leftmost match starting at or after `pos` (the text before `pos` still counts as context).
  bool next(std::string_view text, std::size_t pos, std::size_t& start, std::size_t& end) const {
    if (!re_) {
      std::size_t at = text.find(literal_, pos);
      if (at == std::string_view::npos) return false;
      start = at;
      end = at + literal_.size();
      return true;
    }
    re2::StringPiece match;
    if (!re_->Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, &match, 1)) {
      return false;
    }
    start = static_cast<std::size_t>(match.data() - text.data());
    end = start + match.size();
    return true;
  }

 private:
  std::string_view literal_;
  std::unique_ptr<RE2> re_;
};

}  // namespace

Result<FindScanOutcome> editor_find_scan_blocking(std::string_view text, const FindQuery& query,
                                                  std::uint64_t selection_from, std::uint64_t selection_to,
                                                  const std::atomic<bool>& cancel, const FindLimits& limits) {
  auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  if (cancelled()) return fail(kFindCancelled);
  if (query.search.empty()) return fail(kEmptyFindSearch);
  auto matcher = FindMatcher::build(query);
  if (!matcher) return fail(matcher.error());
  const bool check_words = query.whole_word && !query.use_regex;
  if (cancelled()) return fail(kFindCancelled);

  FindScanOutcome outcome;
  StoredFindScan& scan = outcome.scan;
  Utf16Positions positions(text);
  const auto started = limits.now();
  std::size_t pos = 0;
  bool matched_before = false;
  std::size_t last_end = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (pos <= text.size() && matcher->next(text, pos, start, end)) {
    const bool empty_after_last = start == end && matched_before && start == last_end;
    if (empty_after_last ||
        (check_words && !(word_boundary_at(text, start) && word_boundary_at(text, end)))) {
      if (start >= text.size()) break;
      pos = char_start_at_or_after(text, start + 1);
      continue;
    }
    if (scan.spans.size() < limits.max_kept_spans) scan.spans.push_back({positions.at(start), positions.at(end)});
    ++scan.match_count;
    if (limits.check_every != 0 && scan.match_count % limits.check_every == 0) {
      if (cancelled()) return fail(kFindCancelled);
      if (std::chrono::duration_cast<std::chrono::milliseconds>(limits.now() - started) > limits.time_budget) {
        scan.approximate = true;
        break;
      }
    }
    matched_before = true;
    last_end = end;
    pos = end;
  }
  if (cancelled()) return fail(kFindCancelled);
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
