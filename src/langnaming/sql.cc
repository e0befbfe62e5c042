/*
 * Turns a SQL script into a short hyphenated name by collecting weighted candidates and joining at
 * most two of them. Comments are blanked first, then created, inserted and updated objects are
 * read from the whole script, and a leading WITH clause is split into its CTEs and the main query.
 * A CTE lends either its own name or the tables and columns of its body; the main query is read
 * last. The candidate list numbers names in order of discovery, and that number settles equal
 * weights, so the order of the collecting calls affects the result. When nothing is collected,
 * keyword extraction takes over.
 */
#include "langnaming/sql.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include "langdetect/regex.h"
#include "langnaming/keywords.h"
#include "langnaming/shared.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

constexpr std::string_view kBlockComment = R"((?s)/\*.*?\*/)";
constexpr std::string_view kLineComment = R"(--[^\n]*)";
constexpr std::string_view kCreateTarget =
    R"((?i)\bCREATE\s+(?:OR\s+REPLACE\s+)?(?:TABLE|VIEW|FUNCTION|PROCEDURE|INDEX)\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:\w+\.)?(\w+|"[^"]+"))";
constexpr std::string_view kInsertTarget = R"((?i)\bINSERT\s+INTO\s+(?:\w+\.)?(\w+|"[^"]+"))";
constexpr std::string_view kUpdateTarget = R"((?i)\bUPDATE\s+(?:\w+\.)?(\w+|"[^"]+"))";
// Without (?m), ^ is the start of the searched text, so parse_with has to pass a view that begins
// at the CTE. The match includes the opening parenthesis, which puts its end at the first byte of
// the body.
constexpr std::string_view kCteHead = R"((?i)^\s*(\w+)\s+AS\s*\()";
constexpr std::string_view kFromTable = R"((?i)\bFROM\s+(?:\w+\.)?(\w+|"[^"]+"))";
constexpr std::string_view kJoinTable =
    R"((?i)\b(?:(?:LEFT|RIGHT|INNER|CROSS|FULL|OUTER|NATURAL)\s+)*JOIN\s+(?:\w+\.)?(\w+|"[^"]+"))";
constexpr std::string_view kGroupBy = R"((?i)\bGROUP\s+BY\b)";
constexpr std::string_view kGroupByEnd = R"((?i)\b(?:HAVING|ORDER\s+BY|LIMIT|UNION|EXCEPT|INTERSECT)\b)";
constexpr std::string_view kOrderBy = R"((?i)\bORDER\s+BY\b)";
constexpr std::string_view kOrderByEnd = R"((?i)\b(?:LIMIT|OFFSET|FETCH|UNION|EXCEPT|INTERSECT)\b)";
constexpr std::string_view kTestedColumn =
    R"((?i)\b(?:WHERE|AND)\s+(?:\w+\.)?(\w+)\s*(?:[=<>!]+|(?:LIKE|IN|BETWEEN|IS)\b))";

constexpr std::array<std::string_view, 13> kPatterns = {
    kBlockComment, kLineComment, kCreateTarget, kInsertTarget, kUpdateTarget, kCteHead,     kFromTable,
    kJoinTable,    kGroupBy,     kGroupByEnd,   kOrderBy,      kOrderByEnd,   kTestedColumn,
};

constexpr std::array<std::string_view, 6> kGenericCtePrefixes = {"step", "cte", "tmp", "temp", "subq", "q"};

constexpr std::size_t kSlugCap = 60;
constexpr std::size_t kTestedColumnMatches = 2;

// Weights matter only relative to one another, and equal ones fall back to discovery order. In
// INSERT INTO totals SELECT region FROM sales both tables weigh 8, and totals leads because
// name_sql looks for insert targets before it reads the query.
constexpr std::uint8_t kCreateWeight = 10;
constexpr std::uint8_t kFirstCteWeight = 10;
constexpr std::uint8_t kLastCteWeight = 9;
constexpr std::uint8_t kInsertWeight = 8;
constexpr std::uint8_t kUpdateWeight = 8;
constexpr std::uint8_t kFromWeight = 8;
constexpr std::uint8_t kGroupByWeight = 7;
constexpr std::uint8_t kOrderByWeight = 6;
constexpr std::uint8_t kTestedColumnWeight = 5;
constexpr std::uint8_t kJoinWeight = 4;

struct CteDefinition {
  std::string name;
  std::string body;
};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Changes bytes in place, so the copy has the length of the original and an offset in one is valid
// in the other. strip_sql_keyword depends on this when it cuts `text` by what it found in `upper`.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Calls `visit` with capture 1 of each match, left to right, at most `limit` matches.
void for_each_capture(std::string_view pattern, std::string_view text, const std::function<void(std::string_view)>& visit,
                      std::size_t limit = SIZE_MAX) {
  for_each_match(pattern, text, limit, [&](std::string_view, std::optional<std::string_view> group) {
    if (group) visit(*group);
  });
}

// Every match replaced by one space.
std::string blank_matches(std::string_view pattern, std::string_view text) {
  return replace_matches(pattern, text, [](std::string_view) { return std::string(" "); });
}

// Byte offsets of the first match.
std::optional<std::pair<std::size_t, std::size_t>> first_match(std::string_view pattern, std::string_view text) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  for_each_match(pattern, text, 1, [&](std::string_view whole, std::optional<std::string_view>) {
    const auto begin = static_cast<std::size_t>(whole.data() - text.data());
    found.emplace(begin, begin + whole.size());
  });
  return found;
}

std::optional<std::string_view> extract_sql_clause(std::string_view text, std::string_view keyword,
                                                   std::string_view end_pattern) {
  const auto found = first_match(keyword, text);
  if (!found) return std::nullopt;
  const std::string_view rest = text.substr(found->second);
  std::size_t end = rest.size();
  // An end keyword takes precedence over a semicolon, and with neither the clause runs to the end
  // of the text. GROUP BY a, b HAVING yields " a, b ", whose outer blanks split_clause_columns
  // trims.
  if (const auto stop = first_match(end_pattern, rest)) {
    end = stop->first;
  } else if (const std::size_t semicolon = rest.find(';'); semicolon != std::string_view::npos) {
    end = semicolon;
  }
  return rest.substr(0, end);
}

bool is_unicode_alnum(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_isUAlphabetic(cp)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_generic_cte_name(std::string_view name) {
  const std::string lower = ascii_lower(text::trim(name));
  if (lower.size() == 1) return true;
  return std::any_of(kGenericCtePrefixes.begin(), kGenericCtePrefixes.end(), [&](std::string_view prefix) {
    if (lower.size() <= prefix.size() || !lower.starts_with(prefix)) return false;
    return std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(prefix.size()), lower.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
  });
}

std::vector<std::string_view> slug_words(std::string_view slug) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= slug.size()) {
    std::size_t end = slug.find('-', start);
    if (end == std::string_view::npos) end = slug.size();
    words.push_back(slug.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A CTE named after what its body already says (active_users over users ... active) adds nothing.
bool is_redundant_cte(std::string_view cte_name, const std::optional<std::string>& body_name) {
  if (!body_name) return false;
  const auto a = slugify_name(cte_name, kSlugCap);
  const auto b = slugify_name(*body_name, kSlugCap);
  if (!a || !b) return false;
  const std::vector<std::string_view> body_words = slug_words(*b);
  // The test runs one way: the words of the CTE name must occur in the body's name, which may hold
  // more. active_users is redundant beside users-active, but not beside users alone.
  for (std::string_view word : slug_words(*a)) {
    if (std::find(body_words.begin(), body_words.end(), word) == body_words.end()) return false;
  }
  return true;
}

// The body's closing parenthesis, scanning from just after its opening one; none when unbalanced.
std::optional<std::size_t> closing_parenthesis(std::string_view text, std::size_t from) {
  int depth = 1;
  bool in_string = false;
  bool in_identifier = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\'') {
        // A doubled quote is an escaped one inside the literal, so both bytes are skipped and the
        // string stays open. Ending it there would expose any parenthesis that follows in the
        // literal.
        if (i + 1 < text.size() && text[i + 1] == '\'') ++i;
        else in_string = false;
      }
    } else if (in_identifier) {
      if (c == '"') in_identifier = false;
    } else if (c == '"') {
      in_identifier = true;
    } else if (c == '\'') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i;
    }
  }
  return std::nullopt;
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  return text.size() - text::trim_start(text.substr(pos)).size();
}

struct WithQuery {
  std::vector<CteDefinition> ctes;
  std::size_t main_start = 0;
};

WithQuery parse_with(std::string_view script) {
  WithQuery query;
  const std::size_t t_start = skip_space(script, 0);
  const std::string_view t = script.substr(t_start);
  const auto after_with = strip_sql_keyword(ascii_upper(t), t, "WITH");
  if (!after_with) return query;
  std::size_t p = skip_space(script, script.size() - after_with->size());
  const std::string_view rest = script.substr(p);
  if (const auto after_recursive = strip_sql_keyword(ascii_upper(rest), rest, "RECURSIVE")) {
    p = skip_space(script, script.size() - after_recursive->size());
  }
  const langdetect::Regex* head = compiled_pattern(kCteHead);
  while (true) {
    // Set before anything can fail: if the next head does not match or its body is unbalanced, the
    // CTEs found so far are kept and the main query starts at the text that could not be parsed.
    query.main_start = p;
    if (head == nullptr) return query;
    const std::string_view from_p = script.substr(p);
    const langdetect::Subject subject = langdetect::Subject::of(from_p);
    const auto whole = head->find_at(subject, 0, 0);
    const auto name = head->find_at(subject, 0, 1);
    if (!whole || !name) return query;
    // Match offsets are relative to `from_p`, hence the added `p`. In WITH a AS (x) SELECT 1, p is
    // 5 and the head "a AS (" ends at 6, so the body starts at 11 and closes at 12, and main_start
    // becomes 14.
    const std::size_t body_start = p + whole->end;
    const auto close = closing_parenthesis(script, body_start);
    if (!close) return query;
    query.ctes.push_back({std::string(from_p.substr(name->begin, name->end - name->begin)),
                          std::string(script.substr(body_start, *close - body_start))});
    const std::size_t next = skip_space(script, *close + 1);
    if (next >= script.size()) {
      query.main_start = script.size();
      return query;
    }
    if (script[next] != ',') {
      query.main_start = next;
      return query;
    }
    p = next + 1;
  }
}

}  // namespace

std::optional<std::string_view> strip_sql_keyword(std::string_view upper, std::string_view text,
                                                  std::string_view keyword) {
  if (upper.size() < keyword.size() || !upper.starts_with(keyword)) return std::nullopt;
  if (upper.size() > keyword.size() && is_ascii_alnum(upper[keyword.size()])) return std::nullopt;
  return text.substr(keyword.size());
}

// Hides nested queries and function arguments from the patterns, so that names come from the outer
// level alone: in EXTRACT(YEAR FROM ts), ts would otherwise pass for a table. Quotes are tracked
// inside parentheses too, since a parenthesis in a literal must not change the depth.
std::string mask_parenthesized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  bool in_string = false;
  bool in_identifier = false;
  const auto write = [&](char c) { out += depth > 0 ? ' ' : c; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
        write(c);
        write(text[++i]);
      } else {
        write(c);
        if (c == '\'') in_string = false;
      }
    } else if (in_identifier) {
      write(c);
      if (c == '"') in_identifier = false;
    } else if (c == '"') {
      write(c);
      in_identifier = true;
    } else if (c == '\'') {
      write(c);
      in_string = true;
    } else if (c == '(') {
      out += ' ';
      ++depth;
    } else if (c == ')') {
      out += ' ';
      // A stray closing parenthesis must not take the depth below 0, because the next opening one
      // would then only bring it back to 0 and its contents would stay visible.
      if (depth > 0) --depth;
    } else {
      write(c);
    }
  }
  return out;
}

// Expects masked text and lower-cased names in `ctes`. The order of the steps numbers the
// candidates: tables, then grouped, ordered and tested columns. Just the first GROUP BY and the
// first ORDER BY are read, since extract_sql_clause works from the first match.
void collect_sql_candidates(std::string_view masked, const CteNames& ctes, SqlCandidateList& list) {
  const auto push_table = [&](std::uint8_t weight) {
    return [&list, &ctes, weight](std::string_view captured) {
      const std::string name = unquote_sql_identifier(captured);
      if (!ctes.contains(ascii_lower(name))) push_sql_candidate(list, weight, name);
    };
  };
  for_each_capture(kFromTable, masked, push_table(kFromWeight));
  for_each_capture(kJoinTable, masked, push_table(kJoinWeight));
  if (const auto clause = extract_sql_clause(masked, kGroupBy, kGroupByEnd)) {
    for (const std::string& column : split_clause_columns(*clause)) push_sql_candidate(list, kGroupByWeight, column);
  }
  if (const auto clause = extract_sql_clause(masked, kOrderBy, kOrderByEnd)) {
    for (const std::string& column : split_clause_columns(*clause)) push_sql_candidate(list, kOrderByWeight, column);
  }
  for_each_capture(
      kTestedColumn, masked, [&](std::string_view column) { push_sql_candidate(list, kTestedColumnWeight, column); },
      kTestedColumnMatches);
}

std::vector<std::string> split_clause_columns(std::string_view clause) {
  std::vector<std::string> columns;
  std::size_t start = 0;
  while (start <= clause.size()) {
    std::size_t end = clause.find(',', start);
    if (end == std::string_view::npos) end = clause.size();
    const std::string_view piece = text::trim(clause.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    if (std::all_of(piece.begin(), piece.end(), [](char c) {
          return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        })) {
      continue;  // positional: GROUP BY 1, 2
    }
    // The column is the first word of the entry, which drops ASC or DESC, and its qualifier goes
    // with everything up to the last dot: o.created_at DESC gives created_at.
    std::size_t word_end = 0;
    while (word_end < piece.size()) {
      std::size_t next = word_end;
      if (text::is_white_space(text::next_code_point(piece, next))) break;
      word_end = next;
    }
    std::string_view word = piece.substr(0, word_end);
    if (const std::size_t dot = word.rfind('.'); dot != std::string_view::npos) word = word.substr(dot + 1);
    if (word.empty()) continue;
    bool plain = true;
    for (std::size_t pos = 0; pos < word.size() && plain;) {
      const char32_t c = text::next_code_point(word, pos);
      plain = c == U'_' || is_unicode_alnum(c);
    }
    if (plain) columns.emplace_back(word);
  }
  return columns;
}

std::string unquote_sql_identifier(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.size() > 1) {
    const char open = trimmed.front();
    const char close = open == '"' ? '"' : open == '[' ? ']' : open == '`' ? '`' : '\0';
    if (close != '\0' && trimmed.back() == close) return std::string(trimmed.substr(1, trimmed.size() - 2));
  }
  return std::string(trimmed);
}

void push_sql_candidate(SqlCandidateList& list, std::uint8_t weight, std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return;
  list.items.push_back({list.counter++, weight, std::string(trimmed)});
}

bool add_distinct_word(std::vector<std::string>& seen, std::string_view word) {
  for (const std::string& v : seen) {
    if (v == word) return false;
    // Singular and plural collide here, as with user and users, while day and days are both kept
    // because day has three bytes.
    if (v.size() >= 4 && word.size() >= 4 && (v.starts_with(word) || word.starts_with(v))) return false;
  }
  seen.emplace_back(word);
  return true;
}

std::optional<std::string> build_sql_name(SqlCandidateList list) {
  std::vector<SqlCandidate> merged;
  std::unordered_map<std::string, std::size_t> by_key;
  for (SqlCandidate& candidate : list.items) {
    auto [it, added] = by_key.try_emplace(ascii_lower(candidate.name), merged.size());
    if (added) {
      merged.push_back(std::move(candidate));
      continue;
    }
    SqlCandidate& held = merged[it->second];
    // A repeated name keeps its heaviest entry, or the earlier one on equal weight. A replacement
    // brings its own later order number, so it can sort behind another candidate of the same
    // weight.
    const bool keep_held = held.weight > candidate.weight || (held.weight == candidate.weight && held.order <= candidate.order);
    if (!keep_held) held = std::move(candidate);
  }
  std::sort(merged.begin(), merged.end(), [](const SqlCandidate& a, const SqlCandidate& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.order < b.order;
  });

  // Shared by both parts, so a later candidate adds just its new words, and one without any is
  // passed over. With user_events at 10, events at 8 and country at 7, events adds nothing and the
  // name is user-events-country.
  std::vector<std::string> seen;
  std::vector<std::string> parts;
  for (const SqlCandidate& candidate : merged) {
    const auto slug = slugify_name(candidate.name, kSlugCap);
    if (!slug) continue;
    std::string part;
    for (std::string_view word : slug_words(*slug)) {
      if (!add_distinct_word(seen, word)) continue;
      if (!part.empty()) part += '-';
      part.append(word);
    }
    if (!part.empty()) parts.push_back(std::move(part));
    if (parts.size() == 2) break;
  }
  if (parts.empty()) return std::nullopt;
  return parts.size() == 1 ? parts[0] : parts[0] + "-" + parts[1];
}

std::optional<std::string> name_sql(std::string_view content) {
  const std::string script = blank_matches(kLineComment, blank_matches(kBlockComment, content));

  SqlCandidateList main;
  for_each_capture(kCreateTarget, script, [&](std::string_view n) { push_sql_candidate(main, kCreateWeight, unquote_sql_identifier(n)); });
  for_each_capture(kInsertTarget, script, [&](std::string_view n) { push_sql_candidate(main, kInsertWeight, unquote_sql_identifier(n)); });
  for_each_capture(kUpdateTarget, script, [&](std::string_view n) { push_sql_candidate(main, kUpdateWeight, unquote_sql_identifier(n)); });

  const WithQuery query = parse_with(script);
  CteNames cte_names;
  // The names are gathered before any body is read, so a body that refers to another CTE, or to
  // itself, does not offer it as a table.
  for (const CteDefinition& cte : query.ctes) cte_names.insert(ascii_lower(cte.name));

  const std::size_t n = query.ctes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const CteDefinition& cte = query.ctes[i];
    const std::uint8_t weight = i == 0 ? kFirstCteWeight : i == n - 1 ? kLastCteWeight : 0;
    const std::string masked_body = mask_parenthesized(cte.body);
    // A scratch list, separate from `main`, that shows what the body alone would be called;
    // is_redundant_cte compares the CTE's name with it. When that name is not used, the body is
    // collected again, this time into `main`.
    SqlCandidateList body;
    collect_sql_candidates(masked_body, cte_names, body);
    const std::optional<std::string> body_name = build_sql_name(std::move(body));
    const bool named_well = !is_generic_cte_name(cte.name) && !is_redundant_cte(cte.name, body_name);
    if (named_well && (i == 0 || i == n - 1)) {
      push_sql_candidate(main, weight, cte.name);
    } else {
      collect_sql_candidates(masked_body, cte_names, main);
    }
  }

  collect_sql_candidates(mask_parenthesized(std::string_view(script).substr(query.main_start)), cte_names, main);
  // Keywords come from the original content, comments included. Candidates that exist but leave no
  // slug do not lead here; build_sql_name then returns none.
  if (main.items.empty()) return extract_keywords(content);
  return build_sql_name(std::move(main));
}

std::span<const std::string_view> sql_patterns() { return kPatterns; }

}  // namespace tw::langnaming
