/*
 * Supplies the Swift naming tables, regexes tied to a capture group and a number plus names to
 * ignore; both have static storage, so views of them stay valid.
 */
#include "langnaming/languages/pattern_languages.h"

namespace tw::langnaming {
namespace {

// Types and functions may be indented, so nested ones match too, but an extension must start its
// line.
constexpr NamePattern kPatterns[] = {
    {R"((?m)@main\s+(?:(?:public|internal|private)\s+)?(?:struct|class|enum)\s+([A-Z][a-zA-Z0-9_]*))", 1, 10},
    {R"((?m)^[ \t]*(?:(?:public|private|internal|open|final)\s+)?(?:class|struct|enum|protocol|actor)\s+([A-Z][a-zA-Z0-9_]*))",
     1, 9},
    {R"((?m)^[ \t]*(?:(?:public|private|internal|open|override|static|class)\s+)*func\s+([a-zA-Z_][a-zA-Z0-9_]*))", 1,
     7},
    {R"((?m)^extension\s+([A-Z][a-zA-Z0-9_]*))", 1, 6},
};

// Framework hooks every view or model declares: they say nothing about the file.
constexpr std::string_view kIgnored[] = {
    "body", "viewDidLoad", "viewWillAppear", "viewDidAppear", "encode", "decode", "hash", "description",
};

}  // namespace

PatternNamer swift_namer() { return {kPatterns, kIgnored}; }

}  // namespace tw::langnaming
