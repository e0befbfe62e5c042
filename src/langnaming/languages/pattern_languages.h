// Languages named by a table of patterns alone.
#pragma once

#include "langnaming/registry.h"

namespace tw::langnaming {

PatternNamer swift_namer();
PatternNamer objectivec_namer();
PatternNamer objectivecpp_namer();
PatternNamer dart_namer();

}  // namespace tw::langnaming
