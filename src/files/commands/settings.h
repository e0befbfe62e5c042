// The settings commands: a fixed catalogue of keys, each value validated exactly before it is stored.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::files {

// `set_app_setting`, `get_all_settings` and `get_app_setting`.
std::span<const Command> settings_commands();

}  // namespace tw::files
