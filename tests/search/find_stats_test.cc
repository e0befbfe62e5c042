#include "search/find_stats.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "search/pattern.h"
#include "search/words.h"
#include "text/utf8.h"

namespace tw::search {
namespace {

using Json = nlohmann::json;

using Clock = std::chrono::steady_clock;

// A clock that stands still: counts in these tests never meet the time budget.
FindLimits frozen_clock() {
  FindLimits limits;
  limits.now = [] { return Clock::time_point{}; };
  return limits;
}

Result<FindScanOutcome> scan(std::string_view text, FindQuery query, std::uint64_t from = 0, std::uint64_t to = 0,
                             const FindLimits& limits = frozen_clock()) {
  std::atomic<bool> cancel{false};
  return editor_find_scan_blocking(text, query, from, to, cancel, limits);
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct CountCase {
  const char* text;
  const char* search;
  bool case_sensitive;
  bool whole_word;
  bool use_regex;
  std::uint64_t count;
};

// Counts `q` in `text` in one scan and then in pieces of each of `piece_sizes` on three threads,
// which must find the same matches; `whole_count` receives the one scan's count.
void expect_pieces_find_what_one_scan_finds(std::string_view text, const FindQuery& q,
                                            std::initializer_list<std::size_t> piece_sizes,
                                            std::uint64_t& whole_count) {
  FindLimits one = frozen_clock();
  one.parallel_from_bytes = std::numeric_limits<std::size_t>::max();
  auto whole = scan(text, q, 100, 100, one);
  ASSERT_TRUE(whole.ok()) << q.search;
  whole_count = whole->scan.match_count;
  for (std::size_t piece : piece_sizes) {
    FindLimits split = frozen_clock();
    split.parallel_from_bytes = 0;
    split.piece_bytes = piece;
    split.threads = 3;
    auto pieces = scan(text, q, 100, 100, split);
    ASSERT_TRUE(pieces.ok()) << q.search;
    const std::string what = std::string(q.search) + (q.case_sensitive ? "" : " (any case)") + " in pieces of " +
                             std::to_string(piece);
    EXPECT_EQ(pieces->scan.match_count, whole->scan.match_count) << what;
    EXPECT_FALSE(pieces->scan.approximate) << what;
    EXPECT_EQ(pieces->current_match, whole->current_match) << what;
    ASSERT_EQ(pieces->scan.spans.size(), whole->scan.spans.size()) << what;
    for (std::size_t i = 0; i < whole->scan.spans.size(); ++i) {
      ASSERT_EQ(pieces->scan.spans[i].start, whole->scan.spans[i].start) << what << " #" << i;
      ASSERT_EQ(pieces->scan.spans[i].end, whole->scan.spans[i].end) << what << " #" << i;
    }
  }
}

// One character or search text as the editor compares it: compatibility decomposition, lower case
// unless case-sensitive.
std::string editor_fold(std::string_view text, bool case_sensitive) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s = nfkd->normalize(s, status);
  if (!case_sensitive) s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The editor's literal search written out plainly over a copy of the whole text folded a character
// at a time: leftmost first, a match covers the whole characters it touches and the next one starts
// after them; a match refused by the whole-word test is passed by one folded character.
std::vector<FindSpan> plain_literal_matches(std::string_view text, const FindQuery& q) {
  const std::string query = editor_fold(q.search, q.case_sensitive);
  std::string folded;
  std::vector<std::size_t> source;     // each character's start in the text, then the text's end
  std::vector<std::size_t> folded_at;  // where each character's folded form starts, then the end
  for (std::size_t pos = 0; pos < text.size();) {
    source.push_back(pos);
    folded_at.push_back(folded.size());
    std::string one;
    tw::text::append_utf8(one, tw::text::next_code_point(text, pos));
    folded += editor_fold(one, q.case_sensitive);
  }
  source.push_back(text.size());
  folded_at.push_back(folded.size());
  auto char_of = [&](std::size_t f) {
    return static_cast<std::size_t>(std::upper_bound(folded_at.begin(), folded_at.end(), f) - folded_at.begin()) - 1;
  };
  // The editor's positions: a unit for every byte that starts a character, two for a four-byte one.
  auto units = [&](std::size_t byte) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < byte; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      n += static_cast<std::uint64_t>((c & 0xC0) != 0x80) + static_cast<std::uint64_t>(c >= 0xF0);
    }
    return n;
  };
  std::vector<FindSpan> out;
  for (std::size_t f = 0, at; (at = folded.find(query, f)) != std::string::npos;) {
    const std::size_t first = char_of(at);
    const std::size_t last = char_of(at + query.size() - 1);
    const std::size_t start = source[first];
    const std::size_t end = source[last + 1];
    if (!q.whole_word || (editor_word_edge(text, start) && editor_word_edge(text, end))) {
      out.push_back({units(start), units(end)});
      f = folded_at[last + 1];
    } else {
      f = char_start_at_or_after(folded, at + 1);
    }
  }
  return out;
}

// The table the page's test runs through the editor's own search: both must give these counts.
Json find_count_table() {
  std::ifstream in(std::string(TARNWICK_TEST_SOURCE_DIR) + "/find_counts.json");
  return Json::parse(in);
}

TEST(EditorFindScan, CountsWhatTheEditorsSearchFinds) {
  const Json table = find_count_table();
  ASSERT_GT(table["cases"].size(), 40u);
  for (const Json& c : table["cases"]) {
    // The editor holds a CR LF text with LF line breaks, and sends that.
    std::string text = c["text"];
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    const std::string search = c["search"];
    const FindQuery query{search, c["caseSensitive"], c["wholeWord"], c["useRegex"]};
    auto counted = scan(text, query);
    ASSERT_TRUE(counted.ok()) << c.dump() << ": " << counted.error().message;
    EXPECT_EQ(counted->scan.match_count, c["count"].get<std::uint64_t>()) << c.dump();
    EXPECT_EQ(counted->scan.spans.size(), counted->scan.match_count) << c.dump();
    EXPECT_FALSE(counted->scan.approximate);
    // A large text is counted in pieces: seams inside every match and character change nothing.
    std::uint64_t whole = 0;
    expect_pieces_find_what_one_scan_finds(text, query, {1, 2, 5}, whole);
  }
  for (const Json& t : table["translations"]) {
    EXPECT_EQ(translate_user_pattern(t[0].get<std::string>()), t[1].get<std::string>()) << t.dump();
  }
}

TEST(EditorFindScan, LiteralCountsInTextOutsideAsciiMatchThePlainSearch) {
  // Characters whose folded form holds ASCII (precomposed and compatibility letters, ligatures,
  // spaces, digits, dots), case variants, combining marks, others whose form holds none, and
  // malformed bytes, in random text; every mode of the literal search over one scan and pieces.
  const char* parts[] = {"a", "b", "e", "i", "k", "s", "x", "Z", "A", "E", "K", " ", " ", ".", "1", "\n", "_",
                         "é", "É", "e\u0301", "à", "ï", "ñ", "Ž", "ŀ", "ǅ", "ĳ", "ß", "\u00A0", "½", "²", "ª",
                         "ﬁ", "ﬀ", "İ", "\u212A", "\u212B", "…", "Ⅻ", "ⓐ", "ａ", "Ｚ", "\u3000", "\u0301",
                         "ḱ", "ẞ", "мир", "й", "東", "😀", "𝐚", "𝐙", "\xC3", "\x80", "\xE2\x82", "\xC3\x28"};
  const FindQuery queries[] = {
      {"a", true, false, false},  {"a", false, false, false}, {"e", true, true, false},    {"ae", false, false, false},
      {"fi", true, false, false}, {"ss", false, false, false}, {"k", false, true, false},  {"K", true, false, false},
      {"Za", true, false, false}, {"z", false, false, false}, {"...", true, false, false}, {"a b", true, false, false},
      {"1", true, false, false},  {"xii", false, false, false}, {"ij", true, true, false}, {"i", false, false, false},
      {"_", true, true, false},   {"Zanzibar", true, false, false}, {"ka", false, true, false}};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(parts) - 1);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t length = 20 + 60 * static_cast<std::size_t>(round);
    while (text.size() < length) text += parts[pick(random)];
    for (const FindQuery& q : queries) {
      const std::vector<FindSpan> want = plain_literal_matches(text, q);
      const std::string what = std::string(q.search) + (q.case_sensitive ? "" : " (any case)") +
                               (q.whole_word ? " (whole word)" : "") + " in round " + std::to_string(round);
      auto counted = scan(text, q);
      ASSERT_TRUE(counted.ok()) << what;
      ASSERT_EQ(counted->scan.match_count, want.size()) << what;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(counted->scan.spans[i].start, want[i].start) << what << " #" << i;
        ASSERT_EQ(counted->scan.spans[i].end, want[i].end) << what << " #" << i;
      }
      std::uint64_t whole = 0;
      if (round % 8 == 7) expect_pieces_find_what_one_scan_finds(text, q, {1, 5, 64}, whole);
    }
  }
}

TEST(EditorFindScan, EveryCharacterWhoseFoldedFormHoldsTheSearchedByteIsFound) {
  // Each character once, in a row: a search for one ASCII byte finds every character whose folded
  // form holds that byte, once each, and no other. Every character of the first two planes, and
  // beyond them the compatibility ideographs, tags and variation selectors and the last character.
  std::string text;
  std::vector<char32_t> characters;
  auto add = [&](char32_t from, char32_t to) {
    for (char32_t cp = from; cp <= to; ++cp) {
      if (cp >= 0xD800 && cp < 0xE000) continue;
      characters.push_back(cp);
      tw::text::append_utf8(text, cp);
    }
  };
  add(0x80, 0x200FF);
  add(0x2F800, 0x2FA1F);
  add(0xE0000, 0xE01EF);
  add(0x10FFFF, 0x10FFFF);
  for (bool case_sensitive : {true, false}) {
    std::uint64_t want[128] = {};
    std::string one;
    for (char32_t cp : characters) {
      one.clear();
      tw::text::append_utf8(one, cp);
      bool seen[128] = {};
      for (char c : editor_fold(one, case_sensitive)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 && !seen[b]) {
          seen[b] = true;
          ++want[b];
        }
      }
    }
    for (unsigned b = 0x20; b < 0x7F; ++b) {
      if (!case_sensitive && b >= 'A' && b <= 'Z') continue;
      const std::string search(1, static_cast<char>(b));
      auto counted = scan(text, {search, case_sensitive, false, false});
      ASSERT_TRUE(counted.ok());
      EXPECT_EQ(counted->scan.match_count, want[b]) << search << (case_sensitive ? "" : " (any case)");
    }
  }
}

TEST(EditorFindScan, SpansAreUtf16PositionsOfTheEditor) {
  // U+1F600 is a surrogate pair (2 units, 4 bytes); é is 1 unit, 2 bytes.
  auto counted = scan("😀é abc é abc", {"abc", true, false, false}, 9, 9);
  ASSERT_TRUE(counted.ok());
  ASSERT_EQ(counted->scan.spans.size(), 2u);
  EXPECT_EQ(counted->scan.spans[0].start, 4u);
  EXPECT_EQ(counted->scan.spans[0].end, 7u);
  EXPECT_EQ(counted->scan.spans[1].start, 10u);
  EXPECT_EQ(counted->scan.spans[1].end, 13u);
  EXPECT_EQ(counted->current_match, 2u);  // a caret at 9 lies before the second match
}

TEST(EditorFindScan, RefusesEmptySearchAndBrokenPatterns) {
  auto empty = scan("", {"", false, false, false});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "Empty search string");
  auto broken = scan("abc", {"a(b", false, false, true});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message.rfind("Invalid regex: ", 0), 0u) << broken.error().message;
  EXPECT_GT(broken.error().message.size(), std::string("Invalid regex: ").size());
  // The same characters as a literal are no pattern at all.
  EXPECT_TRUE(scan("a(b", {"a(b", false, false, false}).ok());
}

TEST(EditorFindScan, CancelledBeforeDuringOrAfterTheWalk) {
  struct Case {
    const char* name;
    std::size_t matches;
    int set_on_clock_read;  // 0: set before the count starts
  };
  // The clock is read once when the walk begins and again at every 10,000th match.
  const Case cases[] = {{"before", 5, 0}, {"at a check", 25'000, 2}, {"after the walk", 5, 1}};
  for (const auto& c : cases) {
    std::atomic<bool> cancel{c.set_on_clock_read == 0};
    int reads = 0;
    FindLimits limits;
    limits.now = [&] {
      if (++reads == c.set_on_clock_read) cancel.store(true);
      return Clock::time_point{};
    };
    auto counted = editor_find_scan_blocking(repeat("a", c.matches), {"a", true, false, false}, 0, 0, cancel, limits);
    ASSERT_FALSE(counted.ok()) << c.name;
    EXPECT_EQ(counted.error().message, "Cancelled") << c.name;
  }
}

TEST(EditorFindScan, TimeBudgetStopsAtACheckWithAnApproximateCount) {
  struct Case {
    int elapsed_ms;
    std::uint64_t count;
    bool approximate;
  };
  // Only more than 5,000 whole milliseconds stop the walk.
  for (const Case& c : {Case{5'000, 25'000, false}, Case{5'001, 10'000, true}}) {
    int reads = 0;
    FindLimits limits;
    limits.now = [&] { return Clock::time_point{} + std::chrono::milliseconds(reads++ == 0 ? 0 : c.elapsed_ms); };
    auto counted = scan(repeat("ab ", 25'000), {"ab", true, false, false}, 0, 0, limits);
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted->scan.match_count, c.count);
    EXPECT_EQ(counted->scan.approximate, c.approximate);
    EXPECT_EQ(counted->current_match, c.approximate ? 0u : 1u);
  }
}

TEST(EditorFindScan, CountsPastTheKeptSpansExactly) {
  auto counted = scan(repeat("ab", 1'000'001), {"ab", true, false, false}, 0, 0);
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(counted->scan.match_count, 1'000'001u);
  EXPECT_EQ(counted->scan.spans.size(), 1'000'000u);
  EXPECT_FALSE(counted->scan.approximate);
  EXPECT_EQ(counted->current_match, 0u);
}

TEST(EditorFindScan, LargeMixedTextCountsEveryMatchAtItsEditorPosition) {
  // 31 bytes and 25 UTF-16 units a line: "needle" starts at unit 8, "Needle" at 18 (after the pair of 😀).
  const std::string line = "ünïcødé needle 😀 Needle\n";
  constexpr std::size_t kLines = 150'000;  // ~4.6 MB
  const std::string text = repeat(line, kLines);
  for (bool case_sensitive : {true, false}) {
    auto counted = scan(text, {"needle", case_sensitive, true, false});
    ASSERT_TRUE(counted.ok());
    const std::uint64_t per_line = case_sensitive ? 1 : 2;
    EXPECT_EQ(counted->scan.match_count, kLines * per_line);
    const FindSpan last = counted->scan.spans.back();
    EXPECT_EQ(last.start, (kLines - 1) * 25 + (case_sensitive ? 8 : 18));
    EXPECT_EQ(last.end, last.start + 6);
  }
}

TEST(EditorFindScan, PiecesCountedOnThreadsFindWhatOneScanFinds) {
  // Seams fall everywhere: inside runs where matches chain ("aa" in "aaaaa"), inside characters whose
  // folded form is longer or shorter than they are, inside long regex matches and at empty matches.
  std::string text;
  const char* parts[] = {"aaaaa ", "ﬁne ﬁ ", "İstanbul i ", "café cafe\u0301 ", "😀 word sword words_ ",
                         "мир МИР ", "x\r\n", "\n\n", "a-b  c\t", "ǅ ǆ Ǆ ", "\u212B\u212B Å ", "\u212A k ",
                         "thé ﬁﬁ "};
  for (std::size_t i = 0; i < 300; ++i) text += parts[(i * 5 + i / 12) % std::size(parts)];
  const FindQuery queries[] = {
      {"aa", true, false, false},   {"a", false, true, false},   {"fi", false, false, false},
      {"i", false, false, false},   {"I", true, false, false},   {"é", false, false, false},
      {"e", true, false, false},    {"word", false, true, false}, {"мир", false, false, false},
      {"k", false, false, false},   {"å", false, true, false},   {"a*", true, false, true},
      {"^", true, false, true},     {"$", false, false, true},   {"\\w+", false, true, true},
      {"a+|\\s", true, false, true}, {"[^x]{3}", false, false, true}, {"^.*$", false, false, true},
      {"(?s).{40}", true, false, true}, {"\\b", true, false, true}, {"the", true, false, false},
      {"if", false, false, false},  {"fi", true, false, false},
  };
  for (const FindQuery& q : queries) {
    std::uint64_t whole = 0;
    expect_pieces_find_what_one_scan_finds(text, q, {1, 3, 7, 64, 1000}, whole);
    EXPECT_GT(whole, 0u) << q.search;
  }
  // Pieces without a match before the only ones with matches: the editor positions of those count
  // the units of every piece before them.
  const std::string late = repeat("мир é 😀 ", 500) + "needle ñeedle";
  for (const FindQuery& q : {FindQuery{"needle", true, false, false}, FindQuery{"n", true, false, false}}) {
    std::uint64_t whole = 0;
    expect_pieces_find_what_one_scan_finds(late, q, {5, 64, 1000}, whole);
    EXPECT_EQ(whole, q.search.size() == 1 ? 2u : 1u) << q.search;
  }
}

TEST(EditorFindScan, RegexPiecesEndTheirSearchAtTheLineEndAndFindWhatOneScanFinds) {
  // A regex whose matches hold no line feed searches each piece only to the end of the line the seam
  // falls in. The text has rare matches (so a piece's last search would run far), matches at the ends
  // of lines and of the text, CR LF, text outside ASCII and a required part inside longer matches.
  const char* parts[] = {"the plan zanzibar and", "zanzibar7", "Zanzibar٣ notes", "foobar1 crowbar2x",
                         "мир zanzibar МИР1", "ZANZIBAR9", "", "café zanzibar0 zanzibar", "x zanzibar88 y",
                         "zanzibar", "draft \u212Aelvin ſ"};
  std::string lines;
  for (std::size_t i = 0; i < 120; ++i) {
    lines += parts[(i * 7 + i / 5) % std::size(parts)];
    lines += i % 4 == 0 ? "\r\n" : "\n";
    if (i % 9 == 0) lines += std::string(40, 'w') + " zanzibar\n";
  }
  lines += "end zanzibar5";
  // One line longer than a piece's reach to its line feed: the pieces fall back to one a thread, with
  // seams inside that line.
  const std::string long_line = lines.substr(0, 600) + "zanzibar1 " + repeat("word zanzibar ", 6'000) +
                                "zanzibar2 " + repeat("words ", 2'000) + "zanzibar3\n" + lines;
  struct Case {
    const char* search;
    bool case_sensitive;
    bool whole_word;
  };
  const Case one_line[] = {
      {"zanzibar\\d", true, false},   {"zanzibar\\d", false, false}, {"\\w+bar\\d", true, false},
      {"zanzibar\\d$", true, false},  {"\\d\\r?$", true, false},    {"^zanzibar", false, false},
      {"r\\d\\b", true, false},       {".+", true, false},            {"^$", true, false},
      {"[a-zé ]+\\d", false, false},  {"мир\\S*", false, false},     {"k\\w*", false, false},
      {"zanzibar\\d+", true, true},   {"\\bz\\w*", true, false},     {"(?i:zan)zibar(?:\\d|$)", true, false},
      {"zanzibar\\d\\d\\d", true, false},
  };
  // Matches that may hold a line feed: counted as before.
  const Case across_lines[] = {
      {"\\d\\s+z", true, false}, {"\\d\\W+\\w", true, false}, {"[^z]+z", true, false}, {"(?s)\\d.z", true, false},
      {"\\d\\n", true, false},   {"\\d\\D{3}", true, false},   {"\\pC+z", true, false}, {"[[:space:]]+z", true, false},
      {"\\d\\x0Az", true, false}, {"(?is:\\d.)z", true, false}, {"\\d\\Q\n\\Ez", true, false},
      {"\\d\nz", true, false},     {"\\d[\t-\r]z", true, false}, {"\\d[\\W]+z", true, false},
  };
  for (const std::string& text : {lines, long_line}) {
    for (std::span<const Case> cases : {std::span<const Case>(one_line), std::span<const Case>(across_lines)}) {
      for (const Case& c : cases) {
        std::uint64_t whole = 0;
        expect_pieces_find_what_one_scan_finds(text, {c.search, c.case_sensitive, c.whole_word, true}, {1, 7, 64, 1000},
                                               whole);
        // Only the last pattern has no match.
        EXPECT_EQ(whole == 0, std::string_view(c.search) == "zanzibar\\d\\d\\d") << c.search;
      }
    }
  }
}

TEST(EditorFindScan, TimeBudgetStopsACountInPiecesBetweenTheCallersPieces) {
  // One thread: the caller counts every piece itself and reads the clock after each.
  FindLimits limits;
  limits.parallel_from_bytes = 0;
  limits.piece_bytes = 3000;
  limits.threads = 1;
  int reads = 0;
  limits.now = [&] { return Clock::time_point{} + std::chrono::milliseconds(reads++ == 0 ? 0 : 5'001); };
  auto counted = scan(repeat("ab ", 100'000), {"ab", true, false, false}, 0, 0, limits);
  ASSERT_TRUE(counted.ok());
  EXPECT_TRUE(counted->scan.approximate);
  EXPECT_EQ(counted->scan.match_count, 1000u);
  EXPECT_EQ(counted->current_match, 0u);
}

TEST(EditorFindScan, CancelStopsACountInPieces) {
  std::atomic<bool> cancel{false};
  FindLimits limits;
  limits.parallel_from_bytes = 0;
  limits.piece_bytes = 1000;
  limits.threads = 2;
  limits.now = [&] {
    cancel.store(true);
    return Clock::time_point{};
  };
  auto counted = editor_find_scan_blocking(repeat("ab ", 100'000), {"ab", true, false, false}, 0, 0, cancel, limits);
  ASSERT_FALSE(counted.ok());
  EXPECT_EQ(counted.error().message, "Cancelled");
}

TEST(CurrentMatchIndex, SelectionStandsOnTheMatchItReachesOrBeforeTheNext) {
  const std::vector<FindSpan> twice = {{0, 3}, {3, 6}};  // abcabc / abc
  const std::vector<FindSpan> once = {{3, 6}};           // xx abc / abc
  const std::vector<FindSpan> apart = {{0, 3}, {5, 8}};
  struct Case {
    const std::vector<FindSpan>* spans;
    std::uint64_t from, to, current;
  };
  const std::vector<FindSpan> none;
  const Case cases[] = {
      {&twice, 0, 0, 1}, {&twice, 3, 3, 2}, {&twice, 6, 6, 1}, {&twice, 1, 2, 1}, {&once, 0, 0, 1},
      {&apart, 3, 3, 2},  // a caret just after a match's end is not on it
      {&apart, 2, 6, 2}, {&apart, 9, 9, 1}, {&none, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(current_match_index(*c.spans, c.from, c.to), c.current) << c.from << "-" << c.to;
  }
}

}  // namespace
}  // namespace tw::search
