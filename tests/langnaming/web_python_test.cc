// JavaScript, TypeScript and Python namers on the shapes real modules take.
#include <gtest/gtest.h>

#include <array>

#include "langnaming/languages/code.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// The stages run in order: configuration name, component, exports, then general declarations, and
// a stage that finds nothing passes the text on. The configuration test counts words anywhere in
// the text, comments and class headers included, so two `rules` or two `extends` are enough for a
// `name` value to win over a component. In the property exports case the first four matches are
// parse, main, stringify and parse; `main` is dropped, the repeated `parse` is kept, and `extra`
// is a fifth match that is not read.
TEST(JavaScriptNamer, ConfigurationComponentExportsAndFallback) {
  const NamerCase cases[] = {
      {"defineConfig with a name", "export default defineConfig({ plugins: [], name: 'site' })\n", "site"},
      {"rules twice in comments makes a configuration", "// rules\n// more rules\nconst o = { name: 'x' };\n", "x"},
      {"the name key is not anchored", "module.exports = {\n  extends: ['base'],\n  plugins: [],\n  username: 'bob',\n};\n",
       "bob"},
      {"two extends make a configuration: the state name wins",
       "import React from 'react';\nclass A extends B {}\nclass C extends D {}\nconst state = { name: 'Ada' };\n"
       "export default function ShoppingCart() {}\n",
       "Ada"},
      {"configuration without a name goes on to the component",
       "import React from 'react';\nmodule.exports = { extends: 'x', rules: {} };\nexport const Panel = () => null;\n",
       "Panel"},
      {"React component function",
       "import React from 'react';\n\nexport default function ShoppingCart() {\n  return <div className=\"cart\" />;\n}\n",
       "ShoppingCart"},
      {"lower-case component is generic in the fallback",
       "import React from 'react';\n\nexport default function app() {\n  return null;\n}\n", std::nullopt},
      {"React in a comment is enough", "// uses React\nconst Card = (props) => props.title;\n", "Card"},
      {"a JSX tag alone is a marker", "const Badge = p => <Label text={p.t} />;\n", "Badge"},
      {"named CommonJS export", "module.exports = class TokenBucket {\n  take() {}\n};\n", "TokenBucket"},
      {"anonymous CommonJS export falls through to property exports",
       "module.exports = function () {};\nexports.parse = parse;\n", "parse"},
      {"property exports joined, generic dropped, fifth never read",
       "exports.parse = p;\nexports.main = m;\nexports.stringify = s;\nexports.parse = p2;\nexports.extra = e;\n",
       "parse-stringify-parse"},
      {"fallback skips a generic match and takes the next", "export function main() {}\nexport function loadData() {}\n",
       "loadData"},
      {"export default of an identifier", "const Router = makeRouter();\nexport default Router;\n", "Router"},
      {"plain function", "'use strict';\nfunction debounce(fn, ms) {}\n", "debounce"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_javascript, cases);
}

// Component markers change the order of choice. In the first case `Props` is declared before
// `Button`, yet the component wins because React is present; without markers, `UserProfile` is
// taken from its interface. Position does not decide between kinds either: `HttpClient` wins
// although the `Options` interface stands above it.
TEST(TypeScriptNamer, ComponentsAndDeclarations) {
  const NamerCase cases[] = {
      {"FC-typed component",
       "import React from 'react';\ninterface Props { label: string }\nconst Button: React.FC<Props> = (props) => "
       "<button>{props.label}</button>;\nexport default Button;\n",
       "Button"},
      {"interface first without markers", "export interface UserProfile {\n  id: string;\n}\n", "UserProfile"},
      {"anonymous default function", "export default function (req, res) {}\n", std::nullopt},
      {"class beats a later interface", "export interface Options {}\nexport class HttpClient {}\n", "HttpClient"},
      {"declared namespace", "declare namespace Express {\n  interface Request { user?: string }\n}\n", "Express"},
      {"typed constant", "const retryPolicy: Policy = { tries: 3 };\n", "retryPolicy"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_typescript, cases);
}

// A class outranks a function, and `__all__` does too, giving its first entry `load`. Imports
// count as weaker evidence: `from os.path import join` gives the last module segment, `path`, not
// the imported `join`. For `from . import x` that segment is empty, so the answer is nothing and
// not `x`. The docstring serves when no name is found, and is even preferred to the plain `import
// os` below it.
TEST(PythonNamer, ScoresImportsAndDocstring) {
  const NamerCase cases[] = {
      {"class beats def", "class Parser:\n    pass\n\ndef parse(text):\n    return Parser()\n", "Parser"},
      {"__all__ beats def", "__all__ = ['load', 'dump']\n\ndef loads(s):\n    pass\n", "load"},
      {"decorated class", "@dataclass\nclass Invoice(Base):\n    total: int\n", "Invoice"},
      {"underscore and generic functions give nothing", "def _helper():\n    pass\n\ndef main():\n    pass\n",
       std::nullopt},
      {"from-import last segment", "from os.path import join\n", "path"},
      {"relative import has an empty segment", "from . import x\n", std::nullopt},
      {"docstring after the interpreter line",
       "#!/usr/bin/env python3\n\"\"\"Rotate nightly database snapshots.\"\"\"\nimport os\n",
       "Rotate nightly database snapshots."},
      {"four-character docstring does not match", "\"\"\"Tiny\"\"\"\n", std::nullopt},
      {"docstring sentence on its second line", "'''\nSync the mirror with upstream.\nMore text.\n'''\n",
       "Sync the mirror with upstream."},
      {"accented docstring counted in characters", "\"\"\"Génère les états de paie\"\"\"\n", "Génère les états de paie"},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_python, cases);
}

// A pattern that does not compile is passed over, so the second one still runs here. Its first
// three matches are all the generic `main`, which uses up the limit, and `late` as the fourth
// match is not reached.
TEST(FirstPatternName, OnlyThreeMatchesPerPatternAndBrokenPatternsSkipped) {
  const std::array<std::string_view, 2> patterns = {"(unclosed", R"((?m)^fn\s+(\w+))"};
  EXPECT_EQ(first_pattern_name("fn main\nfn main\nfn main\nfn late\n", patterns), std::nullopt);
  // Here the generic match is the first of two, so the search goes on within the limit and finds
  // `parse`.
  EXPECT_EQ(first_pattern_name("fn main\nfn parse\n", patterns), "parse");
  // The capital letter makes the difference: a plain HTML tag such as `<div>` must not mark a
  // module as a component, since the namers treat a JSX tag alone as a marker.
  EXPECT_TRUE(has_jsx_tag("<Modal/>"));
  EXPECT_FALSE(has_jsx_tag("<div>"));
}

}  // namespace
}  // namespace tw::langnaming
