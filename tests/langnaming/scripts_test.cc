// Shell, batch and PowerShell namers: header comments and help blocks first, then functions and variables.
#include <gtest/gtest.h>

#include "langnaming/languages/code.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// Three sources are tried in order: a comment at the head, then functions, then variables. The
// head scan passes over unsuitable comments but stops at the first command, so the comment below
// `set -euo pipefail` is not seen and `DB_HOST` is used. Comment length has limits at both ends:
// `misc` is too short and 81 characters are too many. The window of four functions is filled
// before generic names are dropped, so `main`, `usage`, `help` and `init` use it up and `late`
// gets no turn.
TEST(ShellNamer, HeaderCommentFunctionsAndVariables) {
  const NamerCase cases[] = {
      {"header comment after the interpreter line",
       "#!/usr/bin/env bash\n# Backup the photo library to S3\nset -e\ndeploy() {\n  :\n}\n",
       "Backup the photo library to S3"},
      {"copyright disqualified, usage skipped",
       "#!/bin/sh\n# Copyright notice\nusage() { echo x; }\ndeploy() { rsync -a . host:; }\n", "deploy"},
      {"several hashes", "## Deploy scripts for staging\n", "Deploy scripts for staging"},
      {"separators and a bang note passed over", "# ----\n# ====\n# !note\n# Rotate the TLS certificates\n",
       "Rotate the TLS certificates"},
      {"a second interpreter-like line is skipped", "#!/bin/bash\n#!anything\n# Sync the mirrors\n",
       "Sync the mirrors"},
      {"too short, too long, then taken",
       "# misc\n# " + std::string(81, 'x') + "\n# Prune old docker images\n", "Prune old docker images"},
      {"code stops the head scan", "set -euo pipefail\n# Prune old docker images\nDB_HOST=localhost\n", "DB_HOST"},
      {"only the first four name() functions", "a1() { :; }\nb2() { :; }\nc3() { :; }\nmain() { :; }\nlate() { :; }\n",
       "a1"},
      {"fifth function never seen", "main() { :; }\nusage() { :; }\nhelp() { :; }\ninit() { :; }\nlate() { :; }\n",
       std::nullopt},
      {"function keyword beats a variable", "PATH=/bin\nDB_HOST=db\nfunction migrate_schema {\n  :\n}\n",
       "migrate_schema"},
      {"licence boilerplate with accents is lower-cased fully",
       "# SPDX-License-Identifier: MIT\n# Ÿ LICENSE\n# Sauvegarde du répertoire\n", "Sauvegarde du répertoire"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_shell, cases);
}

// Unlike in the shell namer, a command does not end the search for a comment: `REM Deploy site` is
// found below `setlocal`. `REM` must be followed by a space, so the tab row falls through to its
// label. Skipped variable names compare exactly, which is why `PATH` is dropped and `Path` is
// proposed.
TEST(BatchNamer, CommentsLabelsAndSet) {
  const NamerCase cases[] = {
      {"REM after a command line", "@echo off\nREM Build the release packages\n", "Build the release packages"},
      {"lower-case rem", "rem compile the installer\n", "compile the installer"},
      {"REM with a tab is not a comment", "REM\tCompile everything\n:package\n", "package"},
      {"copyright and version passed over, later comment taken",
       "REM Copyright (c) 2026 Acme\n:: Version 2\n@echo off\nsetlocal\nREM Deploy site\n", "Deploy site"},
      {"EOF label skipped, Path proposed", ":EOF\nset Path=C:\\tools\n", "Path"},
      {"label beats variable", "set OUTPUT_DIR=dist\n:build_docs\n", "build_docs"},
      {"case-sensitive variable list", "set PATH=x\nset ERRORLEVEL=0\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_cmd, cases);
}

// The synopsis is taken as raw text up to the end of the input or 80 characters, so later keywords
// and the closing `#>` stay in the expected values. In the French row the result is 80 characters
// but 83 bytes, because three accented letters take two bytes each; a limit in bytes would end it
// earlier.
TEST(PowerShellNamer, HelpBlockFunctionsAndVariables) {
  const NamerCase cases[] = {
      {"synopsis runs over line breaks to the end",
       ".SYNOPSIS\nRotates the service logs\n.DESCRIPTION\nCompresses old logs.",
       "Rotates the service logs\n.DESCRIPTION\nCompresses old logs."},
      {"blank line after the keyword", "<#\n.SYNOPSIS\n\n    Cleans the build cache\n#>\n",
       "Cleans the build cache\n#>"},
      {"synopsis cut at 80 characters, not bytes",
       "<#\n.SYNOPSIS\nÉtablit les rapports mensuels de facturation pour chaque région et envoie un résumé "
       "détaillé\n#>\n",
       "Établit les rapports mensuels de facturation pour chaque région et envoie un rés"},
      {"description when there is no synopsis", ".DESCRIPTION\n  Syncs mailboxes nightly.\n", "Syncs mailboxes nightly."},
      {"function beats variable", "$ReportPath = 'C:\\r'\nfunction Get-Report {\n  param($Month)\n}\n", "Get-Report"},
      {"Null and True skipped, a repeated variable once",
       "$x = $Null\n$y = $True\n$LogDir = 1\n$LogDir = 2\n$Retention = 3\n", "LogDir"},
      {"Main function skipped", "function Main {\n}\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_powershell, cases);
}

// The character is passed as a code point, not a byte, so the last row must remove two whole
// two-byte letters, four bytes in all, and leave `b`. Text without the character comes back
// unchanged, and text made of nothing else becomes empty.
TEST(TrimLeadingChar, StripsEveryLeadingOccurrence) {
  EXPECT_EQ(trim_leading_char("###Title", U'#'), "Title");
  EXPECT_EQ(trim_leading_char("Title", U'#'), "Title");
  EXPECT_EQ(trim_leading_char("###", U'#'), "");
  EXPECT_EQ(trim_leading_char("ééb", U'é'), "b");
}

}  // namespace
}  // namespace tw::langnaming
