#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::transform {

// `editor_detect_indent`.
std::span<const Command> transform_commands();

}  // namespace tw::transform
