// The SQL namer: the objects a script is about (tables and views it creates or changes, the named
// CTEs of a WITH query, then the tables it reads and the columns it groups, orders or filters by),
// composed into at most two slug parts whose words do not repeat each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tw::langnaming {

struct SqlCandidate {
  std::uint64_t order = 0;  // discovery order within its list; breaks ties
  std::uint8_t weight = 0;  // higher is better
  std::string name;         // trimmed, never empty
};

struct SqlCandidateList {
  std::vector<SqlCandidate> items;
  std::uint64_t counter = 0;
};

// CTE names with ASCII letters lower-cased: references to them are not tables.
using CteNames = std::unordered_set<std::string>;

std::optional<std::string> name_sql(std::string_view content);

// The rest of `text` after `keyword` when `upper` (an upper-cased copy of `text`) begins with it and
// no ASCII letter or digit follows.
std::optional<std::string_view> strip_sql_keyword(std::string_view upper, std::string_view text,
                                                  std::string_view keyword);

// Same length; every byte inside parentheses (outside quotes) and the parentheses themselves blanked.
std::string mask_parenthesized(std::string_view text);

void collect_sql_candidates(std::string_view masked, const CteNames& ctes, SqlCandidateList& list);

std::vector<std::string> split_clause_columns(std::string_view clause);

std::string unquote_sql_identifier(std::string_view text);

void push_sql_candidate(SqlCandidateList& list, std::uint8_t weight, std::string_view name);

std::optional<std::string> build_sql_name(SqlCandidateList list);

// True (and `word` remembered) when the word neither equals a seen word nor, both being at least
// four bytes, is a prefix of one or has one as its prefix.
bool add_distinct_word(std::vector<std::string>& seen, std::string_view word);

// The namer's fixed patterns, for checking that each compiles.
std::span<const std::string_view> sql_patterns();

}  // namespace tw::langnaming
