/*
 * Supplies the table of patterns and scores by which a Dart file is named, type declarations
 * ranking highest.
 */
#include "langnaming/languages/pattern_languages.h"

namespace tw::langnaming {
namespace {

// "^" matches at every line start and no pattern allows indentation, so members inside a class
// body are not picked up.
constexpr NamePattern kPatterns[] = {
    {R"((?m)^(?:abstract\s+)?class\s+([A-Z]\w+))", 1, 9},
    {R"((?m)^mixin\s+([A-Z]\w+))", 1, 9},
    {R"((?m)^extension\s+([A-Z]\w+))", 1, 8},
    {R"((?m)^enum\s+([A-Z]\w+))", 1, 8},
    {R"((?m)^(?:Future|Stream|void|int|double|String|bool|dynamic|List|Map|Set|\w+)\s+([a-zA-Z_]\w*)\s*\()", 1, 7},
    {R"((?m)^library\s+([a-zA-Z_][\w.]+)\s*;)", 1, 5},
    {R"((?m)^part\s+of\s+([a-zA-Z_][\w.]+)\s*;)", 1, 5},
    {R"((?m)^const\s+\w+\s+([a-zA-Z_]\w+)\s*=)", 1, 4},
    {R"((?m)^final\s+\w+\s+([a-zA-Z_]\w+)\s*=)", 1, 4},
};

}  // namespace

PatternNamer dart_namer() { return {kPatterns, {}}; }

}  // namespace tw::langnaming
