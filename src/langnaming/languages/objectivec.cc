/*
 * Supplies the table for Objective-C files: types score above methods, and "- (void)setName:(id)x"
 * yields "setName".
 */
#include "langnaming/languages/pattern_languages.h"

namespace tw::langnaming {
namespace {

constexpr NamePattern kPatterns[] = {
    {R"((?m)^@interface\s+([A-Z]\w+))", 1, 9},
    {R"((?m)^@implementation\s+([A-Z]\w+))", 1, 9},
    {R"((?m)^@protocol\s+([A-Z]\w+))", 1, 8},
    {R"((?m)^[-+]\s*\([^)]+\)\s*([a-zA-Z_]\w*))", 1, 7},
};

}  // namespace

PatternNamer objectivec_namer() { return {kPatterns, {}}; }

}  // namespace tw::langnaming
