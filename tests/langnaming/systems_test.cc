// Go, C, C++ and C# namers: declarations, include guards and the Go package comment.
#include <gtest/gtest.h>

#include "langnaming/languages/code.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

TEST(GoNamer, DeclarationsThenPackageComment) {
  const NamerCase cases[] = {
      {"exported struct beats the package", "package server\n\ntype Server struct {\n\taddr string\n}\n", "Server"},
      {"unexported struct ties the package, which came first", "package server\n\ntype config struct{}\n", "server"},
      {"a type seen as a struct is not collected twice",
       "package api\n\ntype Server struct{}\n\ntype Option func(*Server)\n", "Server"},
      {"exported method", "package main\n\nfunc (s *Server) Start() error {\n\treturn nil\n}\n", "Start"},
      {"lower-case start is generic", "package main\n\nfunc (s *server) start() {}\n", std::nullopt},
      {"main only: the command comment",
       "// Command serve starts the API server.\npackage main\n\nfunc main() {}\n", "Command serve starts the API server."},
      {"Package prefix removed", "// Package mathx provides extra math.\npackage main\n", "mathx provides extra math."},
      {"an empty line keeps the block",
       "// Copyright 2026 Acme Ltd.\n\n// Package tools collects utilities.\npackage main\n", "Copyright 2026 Acme Ltd."},
      {"a brace empties the block", "// Leftover note about things.\n}\npackage main\n", std::nullopt},
      {"accented package comment", "// Package météo récupère les prévisions.\npackage main\n",
       "météo récupère les prévisions."},
      {"exported variable", "package main\n\nvar ErrClosed = errors.New(\"closed\")\n", "ErrClosed"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_go, cases);
}

// A guard wins over the declarations after it and is rewritten: `MY_PARSER_H` loses `_H`, goes to
// lower case and gets a hyphen, giving `my-parser` and not `token`. Macro and function names are
// returned as spelled. The skip list compares whole names, so `MAX_SIZE` survives.
TEST(CNamer, GuardsAndDeclarations) {
  const NamerCase cases[] = {
      {"include guard", "#ifndef MY_PARSER_H\n#define MY_PARSER_H\nstruct token;\n#endif\n", "my-parser"},
      {"struct beats main", "struct point {\n  int x, y;\n};\n\nint main(void) {\n  return 0;\n}\n", "point"},
      {"typedef body", "typedef struct {\n  float x;\n  float y;\n} Vec2;\n", "Vec2"},
      {"MAX_SIZE is not MAX", "#define MAX_SIZE 100\n", "MAX_SIZE"},
      {"TRUE is skipped", "#define TRUE 1\n", std::nullopt},
      {"init skipped, the next function taken",
       "void init(void);\nint parse_args(int argc, char **argv) {\n  return argc;\n}\n", "parse_args"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_c, cases);
}

// The `_HPP` and `_HXX` endings are cut as a whole, leaving `widget`. The second case has no
// `#define`, so the `#ifndef` line is enough to count as a guard.
TEST(CppNamer, GuardsClassesAndNamespaces) {
  const NamerCase cases[] = {
      {"hpp guard", "#ifndef WIDGET_HPP\n#define WIDGET_HPP\nclass Widget {};\n#endif\n", "widget"},
      {"hxx guard", "#ifndef WIDGET_HXX\n#endif\n", "widget"},
      {"template class", "template <typename T>\nclass Matrix {\n public:\n  T at(int r, int c) const;\n};\n", "Matrix"},
      {"namespace beats nothing", "namespace detail {}\n\nint main() {\n  return 0;\n}\n", "detail"},
      {"enum class", "enum class Color { Red, Green };\n", "Color"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_cpp, cases);
}

// A dotted namespace offers its last segment only: `Acme.Billing` gives `Billing`, while
// `Company.Tests` gives nothing, because `Tests` is skipped and `Company` is not tried in its
// place.
TEST(CSharpNamer, SkipListAppliesEverywhere) {
  const NamerCase cases[] = {
      {"Program skipped, namespace segment taken",
       "namespace Acme.Billing\n{\n    public class Program\n    {\n    }\n}\n", "Billing"},
      {"Main only", "public static async Task<int> Main(string[] args)\n", std::nullopt},
      {"namespace Tests", "namespace Company.Tests;\n", std::nullopt},
      {"class beats method",
       "namespace Shop;\n\npublic sealed class CartService\n{\n    public Task<Cart> LoadCart(int id) => null;\n}\n",
       "CartService"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_csharp, cases);
}

// `Util` and `Core` tie at 9, so skipping `Util` leaves `Core` ahead of `main` at 5.
TEST(TopScoredName, SkipListAndNoGenericScreen) {
  std::vector<NameCandidate> list = {{"main", 5}, {"Util", 9}, {"Core", 9}};
  const std::string_view skipped[] = {"Util"};
  EXPECT_EQ(top_scored_name(list, skipped), "Core");
  // With an empty skip list even `main` is returned: this function does not screen generic names,
  // so a caller that wants them left out must do it.
  std::vector<NameCandidate> generic = {{"main", 5}};
  EXPECT_EQ(top_scored_name(generic, {}), "main");
  std::vector<NameCandidate> none;
  EXPECT_EQ(top_scored_name(none, {}), std::nullopt);
}

}  // namespace
}  // namespace tw::langnaming
