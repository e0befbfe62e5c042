// Real-looking e-mails, prompts, notes and SQL scripts with the file names they get: a change in any
// namer rule or in the keyword extractor shows here as a changed name.
#include <gtest/gtest.h>

#include <string>

#include "langnaming/naming.h"

namespace tw::langnaming {
namespace {

constexpr std::int64_t kMarch7At0905 = 1'772'874'300'000;  // 2026-03-07 09:05:00 UTC
const UnixMillisClock kFixedClock = [] { return kMarch7At0905; };

struct Sample {
  const char* what;
  const char* hint;
  const char* text;
  const char* filename;
};

const Sample kCorpus[] = {
    // E-mails
    {"reply with headers", "text",
     "From: Priya Raman <priya@example.com>\n"
     "To: Data Team <data@example.com>\n"
     "Date: Tue, 3 Mar 2026 10:14:02 +0100\n"
     "Subject: RE: [EXTERNAL] Vendor onboarding checklist\n"
     "\n"
     "Hi all,\n"
     "\n"
     "Attached is the updated checklist. Please confirm by Friday.\n"
     "\n"
     "Best regards,\n"
     "Priya\n",
     "vendor-onboarding-checklist-email.txt"},
    {"forwarded, Windows line ends", "text",
     "Subject: Fwd: Fwd: Office closure on Monday\r\n"
     "From: Facilities <facilities@example.org>\r\n"
     "\r\n"
     "---------- Forwarded message ---------\r\n"
     "The office will be closed on Monday for maintenance.\r\n",
     "office-closure-on-monday-email.txt"},
    {"greeting and sign-off, no headers", "text",
     "Hi Marcus,\n"
     "\n"
     "Thanks for sending over the draft contract. Legal flagged two clauses about liability caps; I've left "
     "comments in the doc.\n"
     "\n"
     "Cheers,\n"
     "Dana\n",
     "thanks-for-sending-over-the-draft-contract-legal-email.txt"},
    {"greeting and a phrase", "text",
     "Dear Ms. Okafor,\n"
     "I am writing to request a copy of my lease agreement for apartment 4B.\n"
     "Please let me know if you need anything else from me.\n"
     "Sincerely,\n"
     "Tom Becker\n",
     "i-am-writing-to-request-a-copy-of-my-lease-agreement-email.txt"},
    {"German e-mail", "text",
     "From: Jörg Müller <joerg@example.de>\n"
     "To: Vertrieb\n"
     "Subject: Angebot für Büromöbel – Rückfrage\n"
     "\n"
     "Hallo zusammen,\n"
     "könnt ihr das Angebot bis Donnerstag prüfen?\n"
     "Viele Grüße\n"
     "Jörg\n",
     "angebot-für-büromöbel-–-rückfrage-email.txt"},
    // Prompts
    {"system prompt with role and task", "text",
     "You are an expert technical writer who explains things simply.\n"
     "Write a README section that describes how to install the CLI on macOS, Linux and Windows.\n"
     "Respond in markdown.\n",
     "expert-technical-writer-who-write-readme-section-prompt.txt"},
    {"act-as prompt", "text",
     "Act as a Socratic tutor for high-school chemistry.\n"
     "Ask one question at a time and never give the answer directly.\n",
     "socratic-tutor-for-high-school-prompt.txt"},
    {"template prompt", "text",
     "Translate the following customer review into {{target_language}}, keeping the tone.\n"
     "\n"
     "Review: {{review_text}}\n",
     "translate-following-customer-review-into-prompt.txt"},
    {"list prompt", "text",
     "Compare these three databases for a small analytics team:\n"
     "1. PostgreSQL\n"
     "2. DuckDB\n"
     "3. ClickHouse\n"
     "Output as a table.\n",
     "compare-these-three-databases-for-prompt.txt"},
    // Notes
    {"meeting notes", "text",
     "Sprint 14 retro\n"
     "\n"
     "- deploys were slow again; the staging cluster ran out of disk twice\n"
     "- on-call handoff worked well\n"
     "- action: move staging logs to object storage\n",
     "call-handoff.txt"},
    {"recipe", "text",
     "Lemon ricotta pancakes\n"
     "\n"
     "1 cup flour, 2 tbsp sugar, 1 tsp baking powder, pinch of salt.\n"
     "Whisk ricotta, milk, eggs and lemon zest; fold into the dry mix. Cook on a buttered pan.\n",
     "cup-flour.txt"},
    {"reading list", "text",
     "Books to read this year\n"
     "The Pragmatic Programmer\n"
     "Designing Data-Intensive Applications\n"
     "A Philosophy of Software Design\n",
     "pragmatic-programmer.txt"},
    {"licence header then prose", "text",
     "Copyright (c) 2025 Example Corp.\n"
     "SPDX-License-Identifier: Apache-2.0\n"
     "\n"
     "Release checklist for the mobile app: bump version, update changelog, tag the release.\n",
     "bump-version.txt"},
    {"a language without a namer of its own", "latex",
     "\\section{Results}\nThe ablation study shows that curriculum learning improves convergence.\n", "results.txt"},
    {"nothing nameable", "text", "42\n---\n:)\n", "vellum-07-mar-2026-0905.txt"},
    // SQL
    {"schema migration", "sql",
     "-- 2026-03-01: add invoices\n"
     "CREATE TABLE IF NOT EXISTS billing.invoices (\n"
     "  id BIGSERIAL PRIMARY KEY,\n"
     "  customer_id BIGINT NOT NULL REFERENCES customers(id),\n"
     "  total_cents INTEGER NOT NULL\n"
     ");\n"
     "CREATE INDEX invoices_customer_idx ON billing.invoices (customer_id);\n",
     "invoices-customer-idx.sql"},
    {"report query with CTEs", "sql",
     "WITH monthly AS (\n"
     "  SELECT date_trunc('month', paid_at) AS month, SUM(total_cents) AS revenue\n"
     "  FROM payments\n"
     "  GROUP BY 1\n"
     "), ranked AS (\n"
     "  SELECT month, revenue, rank() OVER (ORDER BY revenue DESC) AS r FROM monthly\n"
     ")\n"
     "SELECT * FROM ranked WHERE r <= 3 ORDER BY month;\n",
     "monthly-ranked.sql"},
    {"data fix", "sql",
     "BEGIN;\n"
     "UPDATE accounts SET status = 'closed' WHERE last_login < now() - interval '2 years';\n"
     "INSERT INTO audit_events (kind, note) VALUES ('bulk_close', 'stale accounts');\n"
     "COMMIT;\n",
     "audit-events-accounts.sql"},
    {"join query", "sql",
     "SELECT o.id, c.email\n"
     "FROM orders o\n"
     "LEFT JOIN customers c ON c.id = o.customer_id\n"
     "WHERE o.status = 'pending' AND o.created_at < now() - interval '7 days'\n"
     "ORDER BY o.created_at;\n",
     "orders-created-at.sql"},
    {"comment-only script", "sql", "-- TODO: write the churn query\n", "todo.sql"},
};

TEST(Corpus, GoldenNames) {
  for (const Sample& s : kCorpus) {
    EXPECT_EQ(suggest_file_name(s.text, s.hint, kFixedClock).filename, s.filename) << s.what;
  }
}

}  // namespace
}  // namespace tw::langnaming
