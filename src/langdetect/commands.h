#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::langdetect {

// `detect_language` and `detect_by_filename`.
std::span<const Command> detection_commands();

}  // namespace tw::langdetect
