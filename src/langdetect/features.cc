/*
 * Measures a text and turns the measurements into scores for six language families.
 * compute_content_features walks the lines once and then runs whole-text patterns and hand-written
 * counters, storing mostly counts and ratios in a ContentFeatures. compute_family_scores weighs
 * those numbers without seeing the text again and returns the positive scores, best first.
 * select_families relies on that order to choose between the leader alone and the whole list. The
 * compiled patterns and word sets are built on first use and shared by later calls.
 */
#include "langdetect/features.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "langdetect/file_name.h"
#include "langdetect/regex.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

struct FeaturePatterns {
  std::unique_ptr<Regex> contraction, greeting, sign_off, import, definition, call,
      block_end, key_value, tag, section, env_ref, redirect, op, sql;
};

std::unique_ptr<Regex> feature(std::string_view source) { return compile_or_die("features", "bad pattern", source); }

const FeaturePatterns& patterns() {
  // The initializers fill FeaturePatterns by position. All members have the same type, so two
  // swapped lines would compile and silently exchange two features; a new member needs its pattern
  // at the same place.
  static const FeaturePatterns p{
      feature(R"((?i)\b\w+'(m|s|re|ll|t|ve|d)\b)"),
      feature(R"((?im)^\s*(hi|hey|hello|dear|greetings)\b)"),
      feature(R"((?im)^\s*(thanks|thank you|regards|best|sincerely|cheers|take care)\b)"),
      feature(R"((?m)^\s*(import|from\s+\S+\s+import|#include|require|use|using|\(:require|\(require)\b)"),
      feature(R"((?m)^\s*\(?(def[nun]?|fn|func|function|fun|sub|proc|method)\s+\w+)"),
      feature(R"(\b[a-zA-Z_]\w*\s*\()"),
      feature(R"((?m)^\s*(end|fi|done|esac)\s*$)"),
      feature(R"((?m)^\s*[\w][\w.\-/]*\s*[:=]\s*\S)"),
      feature(R"(</?[a-zA-Z][\w\-]*[^>]*>)"),
      feature(R"((?m)^\s*\[{1,2}[\w.\-/]+\]{1,2}\s*$)"),
      feature(R"((\$\{?\w+\}?|\$env:\w+|%\w+%))"),
      feature(R"([12]?>>?\s|\s<\s)"),
      feature(R"((==|!=|>=|<=|&&|\|\||->|=>|::|\+=|-=|\*=|/=|%=))"),
      feature(
          R"((?i)^\s*(SELECT|FROM|WHERE|ORDER\s+BY|GROUP\s+BY|HAVING|INSERT\s+INTO|UPDATE\s+.*SET|DELETE\s+FROM|CREATE\s+(TABLE|INDEX|VIEW|DATABASE|SCHEMA)|ALTER\s+(TABLE|INDEX|VIEW|DATABASE|SCHEMA)|DROP\s+(TABLE|INDEX|VIEW|DATABASE|SCHEMA)|TRUNCATE|EXPLAIN|DESCRIBE|WITH\s+\w+\s+AS|MERGE)\b)"),
  };
  return p;
}

// The function-word pattern "(?i)\b(the|is|...)\b" and the pronoun pattern "(?i)\b(I|you|...)\b" match
// exactly the words (maximal runs of word characters) that equal one of their alternatives under case
// folding. Counting those words in one walk gives the patterns' counts without running them over the
// text twice, which on text with non-ASCII letters costs milliseconds.
constexpr std::string_view kFunctionWords[] = {
    "the", "is", "are", "was", "were", "be", "been", "being", "have", "has", "had", "do", "does", "did", "will",
    "would", "could", "should", "shall", "may", "might", "can", "must", "a", "an", "and", "but", "or", "not", "no",
    "so", "if", "then", "than", "that", "this", "these", "those", "it", "its", "of", "in", "on", "at", "to", "for",
    "with", "from", "by", "about", "as", "into", "through", "during", "before", "after", "above", "below",
    "between", "out", "up", "down", "off", "over", "under", "again", "further", "also", "just", "very", "too",
    "more", "most", "other", "each", "some", "such", "only", "own", "same", "all", "both", "few", "many", "any",
    "every", "much", "what", "which", "who", "how", "when", "where", "why"};
// Entries must be lower-case ASCII, "i" included, because they are compared with folded words.
constexpr std::string_view kPronouns[] = {
    "i", "you", "we", "they", "he", "she", "my", "your", "our", "their", "his", "her", "me", "us", "them",
    "mine", "yours", "ours", "theirs", "myself", "yourself", "ourselves", "themselves"};

struct WordListCounts {
  std::size_t function_words = 0;
  std::size_t pronouns = 0;
};

// The word folded as case-insensitive matching folds it against ASCII alternatives: besides the ASCII
// letters only U+017F (long s) and U+212A (Kelvin sign) fold to ASCII. False for any other character.
bool fold_to_ascii(std::string_view word, std::string& out) {
  // The caller reuses one buffer for all words, so it is emptied first. After a false return it
  // may hold the beginning of the word and must not be read.
  out.clear();
  std::size_t pos = 0;
  while (pos < word.size()) {
    const char32_t c = next_code_point(word, pos);
    if (c < 0x80) out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    else if (c == 0x17F) out.push_back('s');
    else if (c == 0x212A) out.push_back('k');
    else return false;
  }
  return true;
}

WordListCounts count_listed_words(std::string_view text) {
  // The sets hold views of string literals, which live as long as the program, so keeping them
  // static is sound.
  static const std::unordered_set<std::string_view> function_words(std::begin(kFunctionWords), std::end(kFunctionWords));
  static const std::unordered_set<std::string_view> pronouns(std::begin(kPronouns), std::end(kPronouns));
  WordListCounts counts;
  std::string folded;
  const auto take = [&](std::string_view word) {
    // The length cap skips long words cheaply and loses none of the listed ones: the longest,
    // "themselves", has 10 letters, and a letter takes at most 3 bytes before folding, as the
    // Kelvin sign does, giving 30 bytes at most.
    if (word.size() > 30 || !fold_to_ascii(word, folded)) return;
    if (function_words.contains(folded)) ++counts.function_words;
    if (pronouns.contains(folded)) ++counts.pronouns;
  };
  std::size_t pos = 0;
  // The value npos means that no word is open; otherwise start is the offset of the first byte of
  // the current word.
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool word;
    // ASCII bytes are classified here without decoding. Other characters go through
    // next_code_point, which moves pos past the whole character, so here has to be saved first to
    // know where a word ends.
    if (byte < 0x80) {
      ++pos;
      word = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
    } else {
      word = is_word_char(next_code_point(text, pos));
    }
    if (word && start == std::string_view::npos) start = here;
    if (!word && start != std::string_view::npos) {
      take(text.substr(start, here - start));
      start = std::string_view::npos;
    }
  }
  // A word that runs to the end of the text has no following character to close it, so it is taken
  // here.
  if (start != std::string_view::npos) take(text.substr(start));
  return counts;
}

// Matches of "\|\s*\w" whose bar is a pipe: a bar doubled as "||" is the "or" of code and of shell
// alike, and counting it made every JavaScript file with a few conditions look like a shell script.
std::size_t count_pipes(std::string_view text) {
  std::size_t pipes = 0;
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
    // Both bars of a doubled pair are skipped, each because of its neighbour. In "a || b | c" the
    // last bar alone is counted.
    if ((bar > 0 && text[bar - 1] == '|') || (bar + 1 < text.size() && text[bar + 1] == '|')) continue;
    std::size_t pos = bar + 1;
    // Looks past white space, line breaks included, for a word character. Any other character ends
    // the search, so "| $x" is not counted, nor is a bar with nothing but white space after it.
    while (pos < text.size()) {
      std::size_t next = pos;
      const char32_t c = next_code_point(text, next);
      if (is_word_char(c)) {
        ++pipes;
        break;
      }
      if (!is_white_space(c)) break;
      pos = next;
    }
  }
  return pipes;
}

// Count of "[a-zA-Z']+" matches: maximal runs of ASCII letters and apostrophes.
std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    // A letter outside ASCII ends the run, so "naïve" counts as two words, while the apostrophe
    // keeps "don't" as one.
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
    if (word && !in_word) ++words;
    in_word = word;
  }
  return words;
}

// An empty whole gives 0, so empty text and text without words produce ratios of 0 and no division
// by zero.
double ratio(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

// Checks one counter for each kind of bracket and not their nesting, so "([)]" is balanced.
// Brackets between double quotes are ignored, and text without brackets is balanced too, which the
// callers have to allow for.
bool brackets_balanced(std::string_view text) {
  int paren = 0;
  int square = 0;
  int curly = 0;
  bool in_string = false;
  char previous = 0;
  // Byte by byte: only ASCII matters here and UTF-8 never hides ASCII bytes inside a character.
  for (char c : text) {
    // A quote right after a backslash does not toggle the state, so the escaped quotes in "a \" (
    // b" do not expose the bracket.
    if (c == '"' && previous != '\\') in_string = !in_string;
    previous = c;
    if (in_string) continue;
    switch (c) {
      case '(': ++paren; break;
      case ')': --paren; break;
      case '[': ++square; break;
      case ']': --square; break;
      case '{': ++curly; break;
      case '}': --curly; break;
      default: break;
    }
    // A closing bracket before its opening one fails at once; otherwise ")(" would add up to zero
    // and pass.
    if (paren < 0 || square < 0 || curly < 0) return false;
  }
  return paren == 0 && square == 0 && curly == 0;
}

ContentFeatures compute_content_features(std::string_view text) {
  const FeaturePatterns& p = patterns();
  const Subject subject = Subject::of(text);
  ContentFeatures f;

  std::size_t questions = 0, sql_lines = 0, semicolons = 0, braces = 0, calls = 0, key_values = 0;
  for (std::string_view line : split_lines(text)) {
    const std::string_view trimmed = trim(line);
    // Blank lines are left out of the line count that divides the ratios below, and skipping them
    // keeps back() valid.
    if (trimmed.empty()) continue;
    ++f.non_empty_line_count;
    // The SQL pattern has "^" without (?m), so it has to be run line by line. The call and key
    // patterns run here to count lines that match, not matches: "f(g(x))" adds one to calls.
    const Subject line_subject = subject.part(line);
    if (trimmed.back() == '?') ++questions;
    if (trimmed.back() == ';') ++semicolons;
    if (trimmed.find_first_of("{}") != std::string_view::npos) ++braces;
    if (p.sql->is_match(line_subject)) ++sql_lines;
    if (p.call->is_match(line_subject)) ++calls;
    if (p.key_value->is_match(line_subject)) ++key_values;
    // The indent is measured in steps of two bytes, rounded down: seven spaces give 3, and a
    // single tab gives 0.
    f.max_indent = std::max(f.max_indent, (line.size() - trim_start(line).size()) / 2);
  }
  const std::size_t n = f.non_empty_line_count;

  f.word_count = count_words(text);
  // Words never span a line break, so the per-line sum is the whole-text count.
  f.words_per_line = ratio(f.word_count, n);
  const WordListCounts listed = count_listed_words(text);
  f.function_word_ratio = ratio(listed.function_words, f.word_count);
  f.pronoun_ratio = ratio(listed.pronouns, f.word_count);
  f.contraction_count = p.contraction->count(subject);
  f.question_line_ratio = ratio(questions, n);
  f.has_greeting = p.greeting->is_match(subject);
  f.has_sign_off = p.sign_off->is_match(subject);
  f.sql_line_ratio = ratio(sql_lines, n);
  f.semicolon_line_ratio = ratio(semicolons, n);
  f.brace_line_ratio = ratio(braces, n);
  f.import_count = p.import->count(subject);
  f.definition_count = p.definition->count(subject);
  // This is operators per non-empty line, not a share of lines, so it can exceed 1.
  f.operator_ratio = ratio(p.op->count(subject), n);
  f.call_line_count = calls;
  f.block_end_count = p.block_end->count(subject);
  f.key_value_line_ratio = ratio(key_values, n);
  f.brackets_balanced = brackets_balanced(text);
  f.section_count = p.section->count(subject);
  std::size_t tag_bytes = 0;
  // Sums the bytes inside tags, so the ratio is the share of the text that is tags: "<b>hi</b>"
  // has 3 + 4 = 7 of 9 bytes, about 0.78.
  for (const MatchRange& m : p.tag->find_all(subject)) tag_bytes += m.end - m.begin;
  f.tag_ratio = ratio(tag_bytes, text.size());
  f.pipe_count = count_pipes(text);
  f.redirect_count = p.redirect->count(subject);
  f.env_ref_count = p.env_ref->count(subject);
  return f;
}

// Each family is scored on its own from fixed steps, so the scores do not add up to 1 and
// penalties can push them below zero. The comparisons are mostly strict: a function-word ratio of
// exactly 0.35 falls into the lower step. In the else-if chains the higher threshold must be
// tested first, or the larger bonus would never be reached.
std::vector<FamilyScore> compute_family_scores(const ContentFeatures& f) {
  using enum LanguageFamily;
  double prose = 0;
  // Ratios over fewer than five words say little, so such text gets no prose score at all.
  if (f.word_count >= 5) {
    prose = f.function_word_ratio > 0.35 ? 0.4 : f.function_word_ratio > 0.25 ? 0.2 : 0.0;
    if (f.contraction_count >= 2) prose += 0.25;
    else if (f.contraction_count == 1) prose += 0.15;
    if (f.question_line_ratio > 0.15) prose += 0.15;
    else if (f.question_line_ratio > 0) prose += 0.08;
    if (f.has_greeting) prose += 0.15;
    if (f.has_sign_off) prose += 0.1;
    if (f.pronoun_ratio > 0.05) prose += 0.15;
    else if (f.pronoun_ratio > 0.02) prose += 0.08;
    if (f.words_per_line > 10) prose += 0.1;
    else if (f.words_per_line > 7) prose += 0.05;
    if (f.semicolon_line_ratio > 0.15) prose += -0.3;
    if (f.brace_line_ratio > 0.25) prose += -0.2;
    if (f.import_count >= 2) prose += -0.25;
    if (f.definition_count >= 1) prose += -0.2;
    if (f.operator_ratio > 0.3) prose += -0.15;
  }

  double code = 0;
  // A single line that is not SQL gets no code score, whatever else it contains. With one line the
  // SQL ratio is 0 or 1, so "SELECT * FROM t" goes on and starts at 0.2.
  if (!(f.sql_line_ratio <= 0.15 && f.non_empty_line_count == 1)) {
    code = f.sql_line_ratio > 0.35 ? 0.2 : f.sql_line_ratio > 0.15 ? 0.12 : 0.0;
    if (f.import_count >= 3) code += 0.35;
    else if (f.import_count >= 1) code += 0.2;
    if (f.definition_count >= 2) code += 0.3;
    else if (f.definition_count == 1) code += 0.2;
    if (f.semicolon_line_ratio > 0.3) code += 0.25;
    else if (f.semicolon_line_ratio > 0.1) code += 0.15;
    if (f.brace_line_ratio > 0.2) code += 0.2;
    else if (f.brace_line_ratio > 0.1) code += 0.1;
    if (f.operator_ratio > 0.3) code += 0.15;
    else if (f.operator_ratio > 0.1) code += 0.08;
    if (f.call_line_count >= 3) code += 0.2;
    else if (f.call_line_count >= 1) code += 0.1;
    if (f.block_end_count >= 2) code += 0.15;
    else if (f.block_end_count == 1) code += 0.08;
    // Balanced brackets are also reported for text that has none, so the brace share is required
    // to make this mean something.
    if (f.brackets_balanced && f.brace_line_ratio > 0.05) code += 0.05;
    // The three deductions below need signs of prose in pairs, such as many function words
    // together with contractions, so that one chatty comment in a source file does not cost it the
    // code score.
    if (f.function_word_ratio > 0.35 && f.contraction_count >= 2) code += -0.3;
    if (f.has_greeting && f.has_sign_off) code += -0.2;
    if (f.words_per_line > 12 && f.contraction_count >= 1) code += -0.15;
  }

  double data = f.key_value_line_ratio > 0.6   ? 0.4
                : f.key_value_line_ratio > 0.4 ? 0.25
                : f.key_value_line_ratio > 0.2 ? 0.1
                                               : 0.0;
  // An indent of 3 means at least six leading bytes on some line, which suggests nested data.
  if (f.max_indent >= 3) data += 0.2;
  else if (f.max_indent >= 1) data += 0.1;
  if (f.key_value_line_ratio > 0.3 && f.brackets_balanced) data += 0.1;
  if (f.section_count >= 2) data += 0.15;
  // Braces without imports or definitions look like data, but if semicolons end many lines as well
  // the later deduction outweighs this. With a brace ratio of 0.4 and a semicolon ratio of 0.25
  // these two steps give 0.15 - 0.35 = -0.2, and the same numbers earn config 0.35 further down.
  if (f.brace_line_ratio > 0.3 && f.import_count == 0 && f.definition_count == 0) data += 0.15;
  if (f.contraction_count >= 2) data += -0.2;
  if (f.pronoun_ratio > 0.04) data += -0.15;
  if (f.question_line_ratio > 0.1) data += -0.1;
  if (f.brace_line_ratio > 0.3 && f.semicolon_line_ratio > 0.2) data += -0.35;

  double markup = f.tag_ratio > 0.3 ? 0.5 : f.tag_ratio > 0.15 ? 0.35 : f.tag_ratio > 0.05 ? 0.15 : 0.0;
  if (f.brackets_balanced && f.tag_ratio > 0.1) markup += 0.1;

  double shell = f.pipe_count >= 3 ? 0.3 : f.pipe_count >= 1 ? 0.15 : 0.0;
  if (f.env_ref_count >= 3) shell += 0.25;
  else if (f.env_ref_count >= 1) shell += 0.1;
  if (f.redirect_count >= 2) shell += 0.15;
  else if (f.redirect_count == 1) shell += 0.08;
  // A variable reference and a pipe together earn extra: "cat $F | sort" scores 0.15 + 0.1 + 0.1 =
  // 0.35.
  if (f.env_ref_count >= 1 && f.pipe_count >= 1) shell += 0.1;
  if (f.import_count >= 2) shell += -0.2;
  if (f.definition_count >= 2) shell += -0.15;
  if (f.semicolon_line_ratio > 0.3) shell += -0.25;

  double config = f.key_value_line_ratio > 0.5 ? 0.3 : f.key_value_line_ratio > 0.3 ? 0.15 : 0.0;
  if (f.section_count >= 1) config += 0.2;
  if (f.key_value_line_ratio > 0.4 && f.max_indent <= 1) config += 0.1;
  if (f.env_ref_count >= 2) config += 0.1;
  // Rewards configuration written in blocks with lines ending in semicolons. Imports or
  // definitions cancel it, since source code has the same braces and semicolons.
  if (f.semicolon_line_ratio > 0.15 && f.brace_line_ratio > 0.3 && f.import_count == 0 && f.definition_count == 0) {
    config += 0.35;
  }
  if (f.import_count >= 2) config += -0.2;
  if (f.contraction_count >= 2) config += -0.15;
  if (f.function_word_ratio > 0.25) config += -0.2;

  // The append order, not the enum order, breaks ties.
  const std::array<FamilyScore, 6> all = {{{Prose, prose}, {Code, code}, {Data, data}, {Markup, markup},
                                           {Shell, shell}, {Config, config}}};
  std::vector<FamilyScore> scores;
  for (const FamilyScore& s : all) {
    // Families at zero or below are left out, so a text with no evidence, such as an empty one,
    // gives an empty list.
    if (s.score > 0) scores.push_back(s);
  }
  // The sort has to be stable, because equal scores must keep the order of the array above.
  std::stable_sort(scores.begin(), scores.end(), [](const FamilyScore& a, const FamilyScore& b) {
    return a.score > b.score;
  });
  return scores;
}

// Expects the scores sorted from best to worst, as compute_family_scores returns them. A lead of
// more than 0.25 selects the first family alone; otherwise all of them are kept in order, not just
// the close ones. Scores of 0.9 and 0.5 give one family, while 0.6, 0.5 and 0.1 give three.
std::vector<LanguageFamily> select_families(const std::vector<FamilyScore>& scores) {
  std::vector<LanguageFamily> selected;
  if (scores.empty()) return selected;
  // The size test protects scores[1]; a list with one score falls through to the loop and returns
  // that family.
  if (scores.size() >= 2 && scores[0].score - scores[1].score > 0.25) return {scores[0].family};
  for (const FamilyScore& s : scores) selected.push_back(s.family);
  return selected;
}

}  // namespace tw::langdetect
