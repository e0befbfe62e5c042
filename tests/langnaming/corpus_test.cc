// Real-looking e-mails, prompts, notes, SQL scripts and source files with the file names they get: a
// change in any namer rule or in the keyword extractor shows here as a changed name.
#include <gtest/gtest.h>

#include <string>

#include "langnaming/naming.h"

namespace tw::langnaming {
namespace {

// Only the row with nothing nameable shows this instant in its expected name: a text of "42",
// "---" and ":)" gives vellum-07-mar-2026-0905.txt, made of the day, month, year, hour and minute
// read as UTC. Changing the value means changing that row as well. The unit is milliseconds, so
// the figure is 1,772,874,300 seconds with three more digits.
constexpr std::int64_t kMarch7At0905 = 1'772'874'300'000;  // 2026-03-07 09:05:00 UTC
// Gives the same instant on each call, so a name that falls back on the time comes out alike on
// any day. With a real clock the dated row could match only during that one minute. The lambda
// needs no capture because a constexpr at namespace scope can be read directly. Both tests hand
// this clock to suggest_file_name.
const UnixMillisClock kFixedClock = [] { return kMarch7At0905; };

// One row of the tables: a text with its hint, and the name that must come out. Rows are filled by
// position and all four fields have the same type, so two strings in the wrong order still compile
// and show up only as a failing row. The pointers refer to string literals, which live as long as
// the program, so nothing is owned or freed.
struct Sample {
  // Streamed into the failure message and used for nothing else. It has no influence on the name,
  // but the assertion sits in a loop and reports the same source line for each row, so this label
  // should stay distinct enough to find the row by.
  const char* what;
  // The language passed in beside the text. The expected extensions follow it rather than the
  // content: "shell" gives .sh, "cmd" gives .bat, and a C header with the hint "c" is expected as
  // ring-buffer.c, not .h. The rows with the hint "latex" and "text" both end in .txt, while
  // "angular" appears unchanged as .angular. A wrong hint in a new row therefore changes at least
  // the extension that has to be written in the last field.
  const char* hint;
  // The whole content as one literal, with line ends written out because they matter to the input:
  // the forwarded e-mail uses \r\n, the other rows \n. No length is passed along with the pointer,
  // so a sample cannot contain a NUL byte.
  const char* text;
  // The complete expected name, extension included. It records what the rules give, so a
  // deliberate rule change is followed by editing this field. Non-ASCII characters stay in it: the
  // German subject keeps its umlauts and even the dash, which stands between two hyphens in
  // "büromöbel-–-rückfrage", while its capitals become small letters.
  const char* filename;
};

// Rows that share the hint "text" still get names of different shapes, because the content decides
// what they are. The five e-mails end in -email, also the two that have a greeting but no header
// lines, and the four prompts end in -prompt. The notes get no such ending, and their names come
// from words inside the body: "Sprint 14 retro" is expected as call-handoff.txt, from the line
// about the on-call handoff, and the recipe as cup-flour.txt, from its ingredients. The section
// comments only group rows for the reader; the test treats them all alike.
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

// Programming languages, one realistic file or more each; a name that reads poorly stays as the rules give it.
const Sample kCodeCorpus[] = {
    {"React component", "javascript",
     "import React, { useState } from 'react';\n"
     "import './cart.css';\n"
     "\n"
     "export default function ShoppingCart({ items }) {\n"
     "  const [open, setOpen] = useState(false);\n"
     "  return <div className=\"cart\">{items.length}</div>;\n"
     "}\n",
     "shopping-cart.js"},
    {"Express server", "javascript",
     "const express = require('express');\n"
     "const app = express();\n"
     "\n"
     "app.get('/health', (req, res) => res.send('ok'));\n"
     "\n"
     "function startServer(port) {\n"
     "  return app.listen(port);\n"
     "}\n"
     "\n"
     "module.exports = { startServer };\n",
     "start-server.js"},
    {"TypeScript service", "typescript",
     "import { Injectable } from '@angular/core';\n"
     "import { HttpClient } from '@angular/common/http';\n"
     "\n"
     "export interface Invoice {\n"
     "  id: string;\n"
     "  total: number;\n"
     "}\n"
     "\n"
     "@Injectable({ providedIn: 'root' })\n"
     "export class InvoiceService {\n"
     "  constructor(private http: HttpClient) {}\n"
     "}\n",
     "invoice-service.ts"},
    {"Python script", "python",
     "#!/usr/bin/env python3\n"
     "\"\"\"Resize every photo in a folder.\"\"\"\n"
     "import argparse\n"
     "from pathlib import Path\n"
     "\n"
     "from PIL import Image\n"
     "\n"
     "\n"
     "def resize_all(folder: Path, width: int) -> None:\n"
     "    for p in folder.glob('*.jpg'):\n"
     "        Image.open(p).thumbnail((width, width))\n"
     "\n"
     "\n"
     "def main():\n"
     "    resize_all(Path('.'), 800)\n",
     "resize-all.py"},
    {"Rust library", "rust",
     "//! Parsing of the configuration file.\n"
     "use std::fs;\n"
     "\n"
     "#[derive(Debug)]\n"
     "pub struct AppConfig {\n"
     "    pub port: u16,\n"
     "}\n"
     "\n"
     "pub fn load(path: &str) -> AppConfig {\n"
     "    let _ = fs::read_to_string(path);\n"
     "    AppConfig { port: 8080 }\n"
     "}\n",
     "app-config.rs"},
    {"Java service", "java",
     "package com.acme.orders;\n"
     "\n"
     "import java.util.List;\n"
     "\n"
     "@Service\n"
     "public class OrderRepository {\n"
     "    public List<Order> findAll() {\n"
     "        return List.of();\n"
     "    }\n"
     "}\n",
     "order-repository.java"},
    {"Gradle build script", "kotlin",
     "plugins {\n"
     "    kotlin(\"jvm\") version \"2.0.0\"\n"
     "    id(\"org.jetbrains.dokka\") version \"1.9.20\"\n"
     "    application\n"
     "}\n"
     "\n"
     "dependencies {\n"
     "    implementation(project(\":core\"))\n"
     "}\n",
     "dokka.kt"},
    {"Android activity", "kotlin",
     "package com.acme.notes\n"
     "\n"
     "import android.os.Bundle\n"
     "\n"
     "class NoteEditorActivity : AppCompatActivity() {\n"
     "    override fun onCreate(savedInstanceState: Bundle?) {\n"
     "        super.onCreate(savedInstanceState)\n"
     "    }\n"
     "}\n",
     "note-editor-activity.kt"},
    {"Scala actor", "scala",
     "package shop.payments\n"
     "\n"
     "import akka.actor.Actor\n"
     "\n"
     "class PaymentActor extends Actor {\n"
     "  def receive: Receive = { case _ => () }\n"
     "}\n",
     "payment-actor.scala"},
    {"Go HTTP server", "go",
     "// Package httpapi serves the public REST API.\n"
     "package httpapi\n"
     "\n"
     "import \"net/http\"\n"
     "\n"
     "type Server struct {\n"
     "\tmux *http.ServeMux\n"
     "}\n"
     "\n"
     "func NewServer() *Server {\n"
     "\treturn &Server{mux: http.NewServeMux()}\n"
     "}\n",
     "server.go"},
    {"Go command with an accented doc comment", "go",
     "// Command météo affiche les prévisions du jour.\n"
     "package main\n"
     "\n"
     "import \"fmt\"\n"
     "\n"
     "func main() {\n"
     "\tfmt.Println(\"soleil\")\n"
     "}\n",
     "command-météo-affiche-les-prévisions-du-jour.go"},
    {"C header", "c",
     "#ifndef RING_BUFFER_H\n"
     "#define RING_BUFFER_H\n"
     "\n"
     "#include <stddef.h>\n"
     "\n"
     "typedef struct {\n"
     "    char *data;\n"
     "    size_t head, tail;\n"
     "} ring_buffer;\n"
     "\n"
     "int ring_push(ring_buffer *rb, char c);\n"
     "\n"
     "#endif\n",
     "ring-buffer.c"},
    {"C program", "c",
     "#include <stdio.h>\n"
     "\n"
     "static int count_words(FILE *in) {\n"
     "    int n = 0;\n"
     "    return n;\n"
     "}\n"
     "\n"
     "int main(int argc, char **argv) {\n"
     "    printf(\"%d\\n\", count_words(stdin));\n"
     "    return 0;\n"
     "}\n",
     "count-words.c"},
    {"C++ class", "cpp",
     "#include <string>\n"
     "#include <vector>\n"
     "\n"
     "namespace geo {\n"
     "\n"
     "class Polygon {\n"
     " public:\n"
     "  double area() const;\n"
     "};\n"
     "\n"
     "}  // namespace geo\n",
     "polygon.cpp"},
    {"C# controller", "csharp",
     "using Microsoft.AspNetCore.Mvc;\n"
     "\n"
     "namespace Acme.Web.Controllers\n"
     "{\n"
     "    [ApiController]\n"
     "    public class WeatherForecastController : ControllerBase\n"
     "    {\n"
     "        public IActionResult Get() => Ok();\n"
     "    }\n"
     "}\n",
     "weather-forecast-controller.cs"},
    {"Rails model", "ruby",
     "class Subscription < ApplicationRecord\n"
     "  belongs_to :account\n"
     "\n"
     "  def renew!\n"
     "    update!(renewed_at: Time.current)\n"
     "  end\n"
     "end\n",
     "subscription.rb"},
    {"Gemfile", "ruby",
     "source 'https://rubygems.org'\n"
     "\n"
     "gem 'rails', '~> 7.1'\n"
     "gem 'pg'\n"
     "gem 'puma'\n",
     "gemfile-rails.rb"},
    {"Laravel controller", "php",
     "<?php\n"
     "\n"
     "namespace App\\Http\\Controllers;\n"
     "\n"
     "use Illuminate\\Http\\Request;\n"
     "\n"
     "class InvoiceController extends Controller\n"
     "{\n"
     "    public function index(Request $request) {}\n"
     "}\n",
     "invoice-controller.php"},
    {"deploy script", "shell",
     "#!/usr/bin/env bash\n"
     "# Deploy the static site to the staging bucket\n"
     "set -euo pipefail\n"
     "\n"
     "BUCKET=s3://staging-site\n"
     "\n"
     "sync_assets() {\n"
     "  aws s3 sync dist/ \"$BUCKET\"\n"
     "}\n"
     "\n"
     "sync_assets\n",
     "deploy-the-static-site-to-staging-bucket.sh"},
    {"batch build", "cmd",
     "@echo off\n"
     "REM Build the Windows installer\n"
     "setlocal\n"
     "set OUTPUT_DIR=dist\n"
     ":compile\n"
     "msbuild installer.sln /p:Configuration=Release\n",
     "build-the-windows-installer.bat"},
    {"PowerShell with an accented synopsis", "powershell",
     "<#\n"
     ".SYNOPSIS\n"
     "    Nettoie les journaux d'accès trop anciens.\n"
     ".DESCRIPTION\n"
     "    Supprime les fichiers de plus de 30 jours.\n"
     "#>\n"
     "param([int]$Days = 30)\n",
     "nettoie-les-journaux-d'accès-trop-anciens-description.ps1"},
    {"PowerShell functions", "powershell",
     "$ErrorActionPreference = 'Stop'\n"
     "$ReportPath = 'C:\\reports'\n"
     "\n"
     "function Export-MonthlyReport {\n"
     "    param([string]$Month)\n"
     "}\n",
     "export-monthly-report.ps1"},
    // Languages of the catalogue that no other whole-file table names.
    {"CSV export", "csv",
     "order_id,customer_email,total_eur,shipped_at\n"
     "1001,ana@example.com,49.90,2026-02-01\n"
     "1002,li@example.com,12.00,2026-02-03\n",
     "customer-email.csv"},
    {"JSON Lines log", "jsonl",
     "{\"ts\": \"2026-03-01T10:00:00Z\", \"level\": \"info\", \"event\": \"user_login\"}\n"
     "{\"ts\": \"2026-03-01T10:00:05Z\", \"level\": \"warn\", \"event\": \"rate_limited\"}\n",
     "ts.jsonl"},
    {"Svelte component", "svelte",
     "<script>\n"
     "  export let items = [];\n"
     "</script>\n"
     "\n"
     "<section class=\"todo-list\">\n"
     "  {#each items as item}<p>{item}</p>{/each}\n"
     "</section>\n",
     "section-todo-list.svelte"},
    {"Angular template", "angular",
     "<div class=\"invoice-table\" *ngIf=\"invoices$ | async as invoices\">\n"
     "  <app-invoice-row *ngFor=\"let inv of invoices\" [invoice]=\"inv\"></app-invoice-row>\n"
     "</div>\n",
     "div-invoice-table.angular"},
    {"Objective-C++ bridge", "objectivecpp",
     "#import <Foundation/Foundation.h>\n"
     "#include <vector>\n"
     "\n"
     "@interface AudioBridge : NSObject\n"
     "- (void)start;\n"
     "@end\n",
     "audio-bridge.mm"},
};

// Some rows traced. "RE: [EXTERNAL] Vendor onboarding checklist" loses the reply prefix and the
// bracketed tag, is put in small letters, joined with hyphens and given -email. "Fwd: Fwd:" goes
// as a whole, not just its first half, and the \r of the Windows line end leaves no trace. In SQL,
// the two WITH names give monthly-ranked.sql in their order in the text, but the data fix gives
// audit-events-accounts.sql: the INSERT target comes before the UPDATE target although the UPDATE
// is written first.
TEST(Corpus, GoldenNames) {
  // The loop carries nothing from one row to the next, so rows can be added, moved or removed
  // without touching the others.
  for (const Sample& s : kCorpus) {
    // EXPECT rather than ASSERT keeps the loop going after a mismatch. One rule change can move
    // several names, and a single run then lists them all. The comparison is for the exact name,
    // so a lost hyphen or another extension fails just as a wrong word does.
    EXPECT_EQ(suggest_file_name(s.text, s.hint, kFixedClock).filename, s.filename) << s.what;
  }
}

// The expected names show which part of a source file wins. A type or function name is split at
// capitals and underscores: InvoiceService becomes invoice-service.ts, although the interface
// Invoice is declared before it. An entry point called main gives way to another function, as in
// resize-all.py and count-words.c. Where the Go command has nothing but main, its doc comment
// supplies the name. The deploy script is named after its comment and not after sync_assets, and
// the second "the" of that sentence is dropped: deploy-the-static-site-to-staging-bucket.sh.
TEST(Corpus, ProgrammingLanguages) {
  // Kept apart from the first table so that a failure tells by its test name whether source code
  // or other text was affected. The call and the clock are the same, so a row could move between
  // the tables without a change to its fields.
  for (const Sample& s : kCodeCorpus) {
    // Awkward names are compared as strictly as good ones. The Gradle script is expected as
    // dokka.kt, from the last part of a plugin id, and the JSON Lines log as ts.jsonl, from its
    // first key. If a better rule changes such a row, the table has to be updated along with it.
    EXPECT_EQ(suggest_file_name(s.text, s.hint, kFixedClock).filename, s.filename) << s.what;
  }
}

}  // namespace
}  // namespace tw::langnaming
