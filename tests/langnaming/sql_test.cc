/*
 * Checks how a SQL script is named after the tables, columns and CTEs it works on, first for whole
 * scripts and then for each helper. Comments are removed, patterns propose weighted candidates,
 * and `build_sql_name` joins the words of the best ones with hyphens. A `SqlCandidateList` carries
 * the candidates between these steps. Merging by name and refusing repeated words keep the result
 * short, so a change to a weight or to the word rule can alter many of the expected names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "langnaming/naming.h"
#include "langnaming/sql.h"

namespace tw::langnaming {
namespace {

// Most names here are built from two candidates, the heavier one first: `users-id` is the table
// followed by the column its WHERE clause tests. Words already used are left out, so `a_stats` and
// `c_stats` give `a-stats-c`. The CTE `active_users` is set aside because its body already
// supplies both words, as table `users` and column `active`. Where the CTE head has a column list,
// `x` comes from the final `FROM x` instead.
TEST(SqlNamer, ScriptsAreNamedByTheirObjects) {
  struct Case {
    const char* what;
    std::string script;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"FROM and a tested column", "SELECT * FROM users WHERE id = 1", "users-id"},
      {"same table in two cases merges, the earlier stays", "INSERT INTO logs VALUES (1); UPDATE Logs SET n = 2;",
       "logs"},
      {"FROM outweighs JOIN", "SELECT a FROM t1 JOIN t2 ON t1.id = t2.id", "t1-t2"},
      {"a generic CTE gives way to its body", "WITH cte1 AS (SELECT * FROM orders) SELECT * FROM cte1", "orders"},
      {"first CTE named well",
       "WITH monthly_revenue AS (SELECT month, SUM(amount) FROM orders GROUP BY month) "
       "SELECT * FROM monthly_revenue ORDER BY month;",
       "monthly-revenue"},
      {"a CTE named after its body is redundant",
       "WITH active_users AS (SELECT * FROM users WHERE active = 1) SELECT * FROM active_users", "users-active"},
      {"quoted, schema-qualified CREATE target",
       "CREATE TABLE IF NOT EXISTS sales.\"Order Items\" (id INT PRIMARY KEY, qty INT);", "order-items"},
      {"three CTEs: first and last by name, the middle by its body",
       "WITH a_stats AS (SELECT * FROM orders), b_stats AS (SELECT * FROM payments), "
       "c_stats AS (SELECT * FROM refunds) SELECT * FROM a_stats JOIN c_stats ON true",
       "a-stats-c"},
      {"RECURSIVE is skipped",
       "WITH RECURSIVE tree AS (SELECT id FROM nodes UNION ALL SELECT n.id FROM nodes n JOIN tree t ON n.parent = t.id) "
       "SELECT * FROM tree",
       "tree"},
      {"WITHOUT is no WITH", "WITHOUT SELECT FROM ledger", "ledger"},
      {"a column list does not match the CTE head", "WITH x(a, b) AS (SELECT 1, 2 FROM dual) SELECT * FROM x",
       "x"},
      {"an unclosed last CTE starts the main statement",
       "WITH good AS (SELECT * FROM invoices), bad AS (SELECT * FROM customers WHERE", "good"},
      {"a comment-only script falls back to keywords of the whole content", "-- note\nSELECT 1", "note"},
      {"comments are gone before the patterns run",
       "/* FROM secrets */ SELECT name -- FROM hidden\nFROM visible", "visible"},
      {"a comment marker inside a string starts a comment",
       "SELECT * FROM notes WHERE body = '-- FROM trap' AND kind = 'x'", "notes-body"},
      {"positional GROUP BY gives nothing", "SELECT region, count(*) FROM sales GROUP BY 1, 2", "sales"},
      {"ORDER BY ends before LIMIT and loses the table alias",
       "SELECT * FROM members u ORDER BY u.created_at DESC LIMIT 5", "members-created-at"},
      {"a prefix word is refused", "SELECT * FROM customer JOIN customer_orders ON true", "customer-orders"},
      {"a candidate that slugs to nothing is passed over", "SELECT * FROM \"___\" JOIN payments ON true",
       "payments"},
      {"GROUP BY columns, a function keeps its name", 
       "SELECT date_trunc('month', created_at), SUM(total) FROM orders GROUP BY date_trunc('month', created_at)",
       "orders-date-trunc"},
      {"only the first two tested columns count",
       "SELECT 1 FROM t9x WHERE a1 = 1 AND b1 = 2 AND c1 = 3", "t9x-a1"},
      {"CREATE outweighs everything",
       "INSERT INTO audit_log SELECT * FROM events; CREATE OR REPLACE VIEW daily_signups AS SELECT 1",
       "daily-signups-audit-log"},
      {"nothing at all", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(name_sql(c.script), c.name) << c.what;
}

// The rest is cut from the second argument, in its own case: the first row returns ` x`, not ` X`.
// A letter or digit straight after the keyword makes it part of a longer word, while an underscore
// does not. An empty result means the keyword stood alone; `std::nullopt` means it was not there.
TEST(SqlNamer, StripKeyword) {
  EXPECT_EQ(strip_sql_keyword("WITH X", "with x", "WITH"), " x");
  EXPECT_EQ(strip_sql_keyword("WITH_X", "with_x", "WITH"), "_x");
  EXPECT_EQ(strip_sql_keyword("WITHOUT", "without", "WITH"), std::nullopt);
  EXPECT_EQ(strip_sql_keyword("WITH2", "with2", "WITH"), std::nullopt);
  EXPECT_EQ(strip_sql_keyword("WITH", "With", "WITH"), "");
  EXPECT_EQ(strip_sql_keyword("WIT", "wit", "WITH"), std::nullopt);
}

// Equal length keeps every byte offset valid in both texts, so a position found in the masked copy
// can be used on the original. Blanks are therefore counted in bytes: the two-byte letter in the
// `caf` row turns into two spaces.
TEST(SqlNamer, MaskKeepsLengthAndBlanksParentheses) {
  const std::pair<std::string, std::string> cases[] = {
      {"a(b)c", "a   c"},
      {"f(x, (y)) z", "f         z"},
      {"'(' x (y)", "'(' x    "},
      {"\"a)b\" (c)", "\"a)b\"    "},
      {"'it''s' (q)", "'it''s'    "},
      {"x) y", "x  y"},                  // a stray closer never goes below depth 0
      {"(unclosed rest", "              "},
      {"'open ( rest", "'open ( rest"},  // an unclosed quote keeps its parentheses from counting
      {"(caf\xC3\xA9) d", "        d"},
  };
  for (const auto& [in, out] : cases) {
    // With the check above, this also guards the table itself, since an expected value typed with
    // a space too few would fail here.
    EXPECT_EQ(mask_parenthesized(in), out) << in;
    EXPECT_EQ(mask_parenthesized(in).size(), in.size()) << in;
  }
}

TEST(SqlNamer, ClauseColumnsAndIdentifiers) {
  // Seven pieces go in and three come out. The qualifier `u.` and the sort direction are removed,
  // while the number, the empty piece, `2 3` and the call with parentheses are not plain column
  // names and are dropped.
  EXPECT_EQ(split_clause_columns(" u.name, created_at DESC, 1, , 2 3, count(*), caf\xC3\xA9_id "),
            (std::vector<std::string>{"name", "created_at", "caf\xC3\xA9_id"}));
  EXPECT_EQ(split_clause_columns("s.\"Weird Name\""), std::vector<std::string>{});

  // Quotes are removed only as a matching pair around the text. A single quote character cannot be
  // opener and closer at once, so it stays, as do a half-open name and a bracket closed by a
  // quote.
  const std::pair<const char*, const char*> unquoted[] = {
      {"\"Order Items\"", "Order Items"}, {"[dbo]", "dbo"}, {"`tick`", "tick"}, {"\"\"", ""},
      {"\"", "\""},                        {" plain ", "plain"}, {"\"half", "\"half"}, {"[mixed\"", "[mixed\""},
  };
  for (const auto& [in, out] : unquoted) EXPECT_EQ(unquote_sql_identifier(in), out) << in;
}

TEST(SqlNamer, CandidatesMergeRankAndComposeWithoutRepeatedWords) {
  // `seen` is filled as the checks run, so their order matters: `month` is refused only because
  // `monthly` was added before it.
  std::vector<std::string> seen;
  EXPECT_TRUE(add_distinct_word(seen, "monthly"));
  EXPECT_FALSE(add_distinct_word(seen, "month"));   // a prefix of a seen word
  EXPECT_FALSE(add_distinct_word(seen, "monthly"));
  EXPECT_TRUE(add_distinct_word(seen, "mon"));      // short words compare only for equality
  EXPECT_FALSE(add_distinct_word(seen, "mon"));
  EXPECT_TRUE(add_distinct_word(seen, "id"));

  // Two names are the same candidate when they differ only in case, and the heavier spelling is
  // kept.
  SqlCandidateList list;
  push_sql_candidate(list, 5, "  ");  // ignored, the counter stays
  push_sql_candidate(list, 4, "Zeta");
  push_sql_candidate(list, 8, "alpha");
  push_sql_candidate(list, 8, "ALPHA");  // same key, same weight, later: the first stays
  push_sql_candidate(list, 9, "zeta");   // same key, higher weight: replaces
  // Five pushes leave the counter at 4: the blank one is not counted, but those merged into an
  // existing entry are.
  EXPECT_EQ(list.counter, 4u);
  // `zeta` leads thanks to its replacement weight of 9; with the first weight of 4 it would come
  // after `alpha`.
  EXPECT_EQ(build_sql_name(list), "zeta-alpha");

  SqlCandidateList three;
  push_sql_candidate(three, 8, "orders");
  push_sql_candidate(three, 7, "order_total");  // order is new, total is new
  push_sql_candidate(three, 6, "region");
  // `order_total` adds only `total`, because `order` is the beginning of `orders`, which is
  // already in the name. `region` ranks third and is left out.
  EXPECT_EQ(build_sql_name(three), "orders-total");
  EXPECT_EQ(build_sql_name({}), std::nullopt);
}

TEST(SqlNamer, ThroughTheFileName) {
  EXPECT_EQ(suggest_file_name("SELECT * FROM users WHERE id = 1", "sql").filename, "users-id.sql");
  // Non-ASCII names use the Unicode word class in every pattern.
  EXPECT_EQ(suggest_file_name("SELECT * FROM b\xC3\xBC" "cher WHERE pr\xC3\xA4" "fix = 'x'", "sql").filename,
            "b\xC3\xBC" "cher-pr\xC3\xA4" "fix.sql");
}

}  // namespace
}  // namespace tw::langnaming
