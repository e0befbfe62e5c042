/*
 * Finds the one- or two-word phrases that best characterise a text. The text is cut into sentences
 * of tagged tokens; one pass over them gathers counts per folded term, the terms are scored, and
 * phrases built from adjacent tokens are then ranked by the scores of their terms. The order
 * matters, because term scores need the final counts and phrase scores need every term score. What
 * outlives a call is the stop word set and one pair of ICU iterators per thread.
 */
#include "langnaming/keywords.h"
#include "text/unicode.h"
#include "text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>


namespace tw::langnaming {
namespace {

// Keywords are one or two words long. With two words both ends are content words, so the rule for
// stop words inside a keyword never comes into play.
constexpr std::size_t kMaxWords = 2;
constexpr std::size_t kWindow = 1;
// Counts the characters of the words alone, without the space that joins them.
constexpr std::size_t kMinimumChars = 3;
constexpr double kDuplicateSimilarity = 0.9;
constexpr std::size_t kKeywordsTaken = 4;

// YAKE's default punctuation: the 32 ASCII punctuation characters.
constexpr std::string_view kPunctuation = R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";

// The range check has to come first: the cast keeps only the low byte, so U+0121 would otherwise
// pass for "!" (0x21).
bool is_punctuation_char(char32_t c) { return c < 0x80 && kPunctuation.find(static_cast<char>(c)) != std::string_view::npos; }
bool is_upper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out += text::next_code_point(text, pos);
  return out;
}

// A plural "s" off words longer than three characters, as YAKE folds terms.
std::string to_single(std::string_view lower) {
  const std::u32string cps = code_points(lower);
  // Length is counted in characters, but one byte is cut, which is enough because "s" takes one
  // byte in UTF-8. "notes" becomes "note" and "bus" stays; "class" becomes "clas", which does no
  // harm as terms are counted and never shown.
  if (cps.size() > 3 && (cps.back() == U's' || cps.back() == U'S')) return std::string(lower.substr(0, lower.size() - 1));
  return std::string(lower);
}

// A number as YAKE reads one once thousands separators are gone: sign, digits, fraction, exponent.
bool is_numeric(std::string_view word) {
  std::string s;
  for (char c : word) {
    if (c != ',') s += c;
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  // `digits` runs on across the point, so ".5" and "5." are both numbers while a lone "." is not.
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

enum class Tag { kDigit, kPunctuation, kUnparsable, kAcronym, kUppercase, kParsable };

Tag tag_of(std::string_view word, bool first_in_sentence) {
  // Numbers go first, since "1e5" mixes letters with digits and would end up as unparsable below.
  if (is_numeric(word)) return Tag::kDigit;
  const std::u32string cps = code_points(word);
  // This also holds for an empty word, so `cps.front()` further down never meets one.
  if (std::all_of(cps.begin(), cps.end(), is_punctuation_char)) return Tag::kPunctuation;
  std::u32string punctuation_seen;
  bool digits = false;
  bool alphas = false;
  for (char32_t c : cps) {
    if (is_punctuation_char(c) && punctuation_seen.find(c) == std::u32string::npos) punctuation_seen += c;
    digits = digits || (c >= U'0' && c <= U'9');
    alphas = alphas || is_alphabetic(c);
  }
  // Two different punctuation marks make a word unparsable. So does `digits == alphas`, which is
  // true both for a mix such as "mp3" and for a word with neither letters nor digits.
  if (punctuation_seen.size() > 1 || digits == alphas) return Tag::kUnparsable;
  // Comes before the sentence-start test, so "NASA" is an acronym even as the first word of a
  // sentence.
  if (std::all_of(cps.begin(), cps.end(), is_upper)) return Tag::kAcronym;
  // Strict capitals: Paypal counts as capitalised, PayPal does not.
  if (!first_in_sentence && is_upper(cps.front()) && std::none_of(cps.begin() + 1, cps.end(), is_upper)) {
    return Tag::kUppercase;
  }
  return Tag::kParsable;
}

const std::unordered_set<std::string_view>& stop_words() {
  // The set holds views, so the strings behind english_stop_words() must live as long as the
  // program.
  static const std::unordered_set<std::string_view> set(english_stop_words().begin(), english_stop_words().end());
  return set;
}

bool is_stop_word(const std::string& lower) {
  const std::string single = to_single(lower);
  if (stop_words().contains(lower) || stop_words().contains(single)) return true;
  // Fewer than three characters besides punctuation: too short to tell texts apart.
  const std::u32string cps = code_points(single);
  // Measured on the singular and without punctuation: "cats" leaves three characters and passes,
  // while "a-bs" leaves two and counts as a stop word.
  return std::count_if(cps.begin(), cps.end(), [](char32_t c) { return !is_punctuation_char(c); }) < 3;
}

struct Token {
  std::string word;
  std::string lower;
  std::string term;  // lower-cased and singular: the unit the statistics count
  Tag tag;
  bool stop;
};

using Sentence = std::vector<Token>;

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

BreakIterator open_break_iterator(UBreakIteratorType type) {
  UErrorCode status = U_ZERO_ERROR;
  BreakIterator it(ubrk_open(type, "en", nullptr, 0, &status));
  if (U_FAILURE(status)) return nullptr;
  return it;
}

// Segment boundaries in byte offsets of `text`; none when ICU cannot segment it.
std::vector<std::size_t> boundaries(UBreakIteratorType type, std::string_view text) {
  // Each thread opens its two iterators at its first call and reuses them, as an iterator keeps
  // its position and text and cannot be shared. A failed open leaves null for the rest of the
  // thread's life, and every later request for that type then returns no boundaries.
  thread_local BreakIterator sentences = open_break_iterator(UBRK_SENTENCE);
  thread_local BreakIterator words = open_break_iterator(UBRK_WORD);
  UBreakIterator* it = (type == UBRK_SENTENCE ? sentences : words).get();
  std::vector<std::size_t> out;
  if (it == nullptr) return out;
  UErrorCode status = U_ZERO_ERROR;
  // Opening the text as UTF-8 makes ICU report byte offsets, which callers can pass straight to
  // substr.
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return out;
  ubrk_setUText(it, utext, &status);
  if (U_SUCCESS(status)) {
    // Both the start and the end of the text are marks, so n segments give n + 1 marks and callers
    // walk them in pairs. An empty text gives one mark and hence no segment.
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(static_cast<std::size_t>(b));
  }
  // The iterator outlives this call, so it is pointed at an empty text before the caller's text
  // can go away.
  ubrk_setText(it, nullptr, 0, &status);
  utext_close(utext);
  return out;
}

// YAKE's first pass: a line that starts with a capital letter starts a new paragraph; any other
// line continues the sentence before it.
std::string join_paragraphs(std::string_view text) {
  std::string out;
  for (std::string_view line : text::split_lines(text)) {
    std::string_view rest = text::trim_start(line);
    std::size_t pos = 0;
    // Indentation is ignored for this test. "Alpha", "beta", "Gamma" on three lines become
    // "\n\nAlpha beta\n\nGamma", so the break iterator sees two paragraphs.
    const bool capital = !rest.empty() && is_upper(text::next_code_point(rest, pos));
    out += capital ? "\n\n" : " ";
    for (char c : line) out += c == '\t' ? ' ' : c;
  }
  return out;
}

// "Ann's" counts as "Ann".
std::string_view drop_possessive(std::string_view word) {
  for (std::string_view suffix : {std::string_view("'s"), std::string_view("'S"), std::string_view("\u2019s")}) {
    // The word must be longer than the suffix, so a bare "'s" stays whole and the result is never
    // empty.
    if (word.size() > suffix.size() && word.ends_with(suffix)) return word.substr(0, word.size() - suffix.size());
  }
  return word;
}

std::vector<Sentence> segment(std::string_view text) {
  const std::string joined = join_paragraphs(text);
  const std::vector<std::size_t> sentence_marks = boundaries(UBRK_SENTENCE, joined);
  std::vector<Sentence> sentences;
  for (std::size_t s = 0; s + 1 < sentence_marks.size(); ++s) {
    const std::string_view sentence = std::string_view(joined).substr(sentence_marks[s], sentence_marks[s + 1] - sentence_marks[s]);
    const std::vector<std::size_t> word_marks = boundaries(UBRK_WORD, sentence);
    Sentence tokens;
    for (std::size_t w = 0; w + 1 < word_marks.size(); ++w) {
      // The word marks count from the start of `sentence`, not of `joined`, because the sentence
      // alone was segmented.
      std::string_view word = text::trim(sentence.substr(word_marks[w], word_marks[w + 1] - word_marks[w]));
      if (word.empty()) continue;
      word = drop_possessive(word);
      Token token;
      token.word = std::string(word);
      token.lower = text::to_lower(word);
      token.term = to_single(token.lower);
      // Punctuation tokens count here too: after an opening quotation mark the next word is no
      // longer first, so its capital is taken as a real one.
      token.tag = tag_of(word, tokens.empty());
      token.stop = is_stop_word(token.lower);
      tokens.push_back(std::move(token));
    }
    if (!tokens.empty()) sentences.push_back(std::move(tokens));
  }
  return sentences;
}

// Map size over total tells how varied a term's company is: four different words before it in four
// uses give 1, the same word four times gives 0.25. A high ratio is typical of function words and
// makes the score worse.
struct Neighbours {
  std::map<std::string, std::size_t> left;   // term -> times it stood just before
  std::size_t left_total = 0;
  std::map<std::string, std::size_t> right;  // term -> times it stood just after
  std::size_t right_total = 0;
};

struct TermStats {
  std::size_t tf = 0;
  std::size_t acronyms = 0;
  std::size_t capitals = 0;
  std::vector<std::size_t> sentence_ids;  // distinct, ascending
  double score = 0;
};

bool bad_for_context(Tag tag) { return tag == Tag::kDigit || tag == Tag::kUnparsable; }

// Needs ascending input; {1, 4} gives 2.5 and an empty list gives 0.
double median(const std::vector<std::size_t>& sorted) {
  const std::size_t n = sorted.size();
  if (n == 0) return 0;
  if (n % 2 == 1) return static_cast<double>(sorted[n / 2]);
  return (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) / 2.0;
}

// Similarity 1 - edit distance / longer length, over characters.
double similarity(std::string_view a, std::string_view b) {
  const std::u32string x = code_points(a);
  const std::u32string y = code_points(b);
  const std::size_t longer = std::max(x.size(), y.size());
  if (longer == 0) return 1.0;
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    // One row serves the whole edit-distance table. Before a cell is overwritten its old value is
    // saved, since the next column needs it as its upper-left neighbour. "house" and "horse" end
    // with 1 edit over 5 characters, a similarity of 0.8.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return 1.0 - static_cast<double>(row[y.size()]) / static_cast<double>(longer);
}

std::string join_words(const Sentence& sentence, std::size_t begin, std::size_t end, std::string Token::*field) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) out += ' ';
    out += sentence[i].*field;
  }
  return out;
}

bool is_candidate(const Sentence& sentence, std::size_t begin, std::size_t end) {
  std::size_t chars = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Tag tag = sentence[i].tag;
    if (tag == Tag::kDigit || tag == Tag::kPunctuation || tag == Tag::kUnparsable) return false;
    chars += code_points(sentence[i].lower).size();
  }
  // The range must hold at least one word. Only the last word is tested for being a stop word, as
  // the caller has tested the first.
  return !sentence[end - 1].stop && chars >= kMinimumChars;
}

}  // namespace

std::vector<Keyword> yake_keywords(std::string_view text, std::size_t top) {
  const std::vector<Sentence> sentences = segment(text);
  if (sentences.empty()) return {};

  // Vocabulary and the neighbours of each term within the window.
  std::unordered_map<std::string, TermStats> terms;
  std::unordered_map<std::string, Neighbours> neighbours;
  std::unordered_set<std::string> content_terms;  // terms written at least once as a content word
  for (std::size_t s = 0; s < sentences.size(); ++s) {
    std::vector<const Token*> window;
    for (const Token& token : sentences[s]) {
      // Punctuation is left out of all counts and empties the window, so words on either side of a
      // comma are not neighbours.
      if (token.tag == Tag::kPunctuation) {
        window.clear();
        continue;
      }
      TermStats& stats = terms[token.term];
      ++stats.tf;
      if (token.tag == Tag::kAcronym) ++stats.acronyms;
      if (token.tag == Tag::kUppercase) ++stats.capitals;
      // Sentences are visited in ascending order, so comparing with the last id is enough to keep
      // the list distinct and sorted, as median() requires.
      if (stats.sentence_ids.empty() || stats.sentence_ids.back() != s) stats.sentence_ids.push_back(s);
      if (!token.stop) content_terms.insert(token.term);
      // Numbers and unparsable words record no neighbours but still enter the window, so the words
      // on either side of a number are not linked to each other.
      if (!bad_for_context(token.tag)) {
        for (const Token* left : window) {
          if (bad_for_context(left->tag)) continue;
          Neighbours& of_right = neighbours[token.term];
          ++of_right.left[left->term];
          ++of_right.left_total;
          Neighbours& of_left = neighbours[left->term];
          ++of_left.right[token.term];
          ++of_left.right_total;
        }
      }
      if (window.size() == kWindow) window.erase(window.begin());
      window.push_back(&token);
    }
  }
  // With no content term there is nothing to name, and the mean below would divide by zero.
  if (terms.empty() || content_terms.empty()) return {};

  double mean = 0;
  // The mean and deviation cover content terms alone, whereas `max_tf` below covers stop words as
  // well. Every count is at least 1, so the mean is too and can safely divide.
  for (const std::string& term : content_terms) mean += static_cast<double>(terms[term].tf);
  mean /= static_cast<double>(content_terms.size());
  double variance = 0;
  for (const std::string& term : content_terms) variance += std::pow(static_cast<double>(terms[term].tf) - mean, 2);
  const double deviation = std::sqrt(variance / static_cast<double>(content_terms.size()));
  std::size_t max_tf = 0;
  for (const auto& [term, stats] : terms) max_tf = std::max(max_tf, stats.tf);

  for (auto& [term, stats] : terms) {
    const double tf = static_cast<double>(stats.tf);
    const double casing = static_cast<double>(std::max(stats.acronyms, stats.capitals)) / (1.0 + std::log(tf));
    // The 3 keeps the inner logarithm above 1 and the result positive: a median sentence of 0
    // gives about 0.09, a median of 7 about 0.83. Terms that appear early therefore score better.
    const double position = std::log(std::log(3.0 + median(stats.sentence_ids)));
    const double frequency = tf / (mean + deviation);
    double left = 0;
    double right = 0;
    if (auto it = neighbours.find(term); it != neighbours.end()) {
      const Neighbours& n = it->second;
      if (n.left_total > 0) left = static_cast<double>(n.left.size()) / static_cast<double>(n.left_total);
      if (n.right_total > 0) right = static_cast<double>(n.right.size()) / static_cast<double>(n.right_total);
    }
    // Both ratios and the tf share are at most 1, so this lies between 1 and 3.
    const double relatedness = 1.0 + (left + right) * (tf / static_cast<double>(max_tf));
    const double spread = static_cast<double>(stats.sentence_ids.size()) / static_cast<double>(sentences.size());
    // Varied company and a late position raise the score; capitals, frequency and spread over
    // sentences lower it. For the text "budget" relatedness is 1, casing 0, frequency 1 and spread
    // 1, so the score is 0.094 / 2 = 0.047.
    stats.score = (relatedness * position) / (casing + frequency / relatedness + spread / relatedness);
  }

  // Candidate n-grams in order of discovery; the first occurrence gives the surface form.
  struct Candidate {
    std::string surface;
    std::string key;
    std::vector<std::string> terms;
    std::size_t occurrences = 0;
  };
  std::vector<Candidate> candidates;
  std::unordered_map<std::string, std::size_t> index;
  std::unordered_set<std::string> refused;
  for (const Sentence& sentence : sentences) {
    for (std::size_t j = 0; j < sentence.size(); ++j) {
      if (sentence[j].stop) continue;
      // `k` is one past the last word, so each start yields one word and then two, cut off at the
      // end of the sentence.
      for (std::size_t k = j + 1; k <= std::min(sentence.size(), j + kMaxWords); ++k) {
        // Keys use the lower-cased words, not the terms: "report" and "reports" are separate
        // candidates that share one set of statistics.
        std::string key = join_words(sentence, j, k, &Token::lower);
        if (refused.contains(key)) continue;
        if (!is_candidate(sentence, j, k)) {
          refused.insert(std::move(key));
          continue;
        }
        // On a new key the stored index is the slot that push_back fills just below, so the map
        // and the vector must grow together. A known key keeps its old slot.
        auto [it, added] = index.try_emplace(key, candidates.size());
        if (added) {
          Candidate candidate{join_words(sentence, j, k, &Token::word), key, {}, 0};
          for (std::size_t i = j; i < k; ++i) candidate.terms.push_back(sentence[i].term);
          candidates.push_back(std::move(candidate));
        }
        ++candidates[it->second].occurrences;
      }
    }
  }

  std::vector<Keyword> scored;
  for (const Candidate& candidate : candidates) {
    double product = 1.0;
    double sum = 0.0;
    for (const std::string& term : candidate.terms) {
      // The lookup finds an existing entry: candidates hold no punctuation, and every other token
      // was counted in the first pass.
      const double score = terms[term].score;
      product *= score;
      sum += score;
    }
    // Repeats and low term scores both help. Terms of 0.1 and 0.2 seen together twice give 0.02 /
    // (2 * 1.3) = 0.0077, well ahead of a single 0.1 term seen once at 0.091.
    scored.push_back({candidate.surface, candidate.key, product / (static_cast<double>(candidate.occurrences) * (1.0 + sum))});
  }
  // The stable sort leaves equal scores in order of first occurrence.
  std::stable_sort(scored.begin(), scored.end(), [](const Keyword& a, const Keyword& b) { return a.score < b.score; });

  std::vector<Keyword> kept;
  for (Keyword& keyword : scored) {
    if (kept.size() >= top) break;
    // Candidates arrive best first, so of two near-duplicates the worse is dropped. "organisation"
    // and "organisations" reach 1 - 1/13 = 0.92 and collide; "report" and "reports" reach only
    // 0.86 and both stay.
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const Keyword& k) {
      return similarity(k.key, keyword.key) > kDuplicateSimilarity;
    });
    if (!duplicate) kept.push_back(std::move(keyword));
  }
  return kept;
}

bool keep_prose_line(std::string_view line) {
  const std::string lower = text::to_lower(text::trim(line));
  // Blank lines are kept.
  if (lower.empty()) return true;
  for (std::string_view boilerplate : {"copyright", "licensed under", "all rights reserved", "spdx-license"}) {
    if (lower.starts_with(boilerplate)) return false;
  }
  return !(lower.starts_with('#') && lower.find("license") != std::string::npos);
}

std::optional<std::string> extract_keywords(std::string_view content) {
  if (text::trim(content).empty()) return std::nullopt;
  std::string kept;
  bool first = true;
  for (std::string_view line : text::split_lines(content)) {
    if (!keep_prose_line(line)) continue;
    // Line breaks are put back because join_paragraphs looks for capitals at line starts.
    if (!first) kept += '\n';
    kept.append(line);
    first = false;
  }
  // Catches a text that held nothing but licence lines.
  if (text::trim(kept).empty()) return std::nullopt;
  std::vector<Keyword> keywords = yake_keywords(kept, kKeywordsTaken);
  if (keywords.empty()) return std::nullopt;
  return std::move(keywords.front().surface);
}

}  // namespace tw::langnaming
