// Application information and the menu notifications: `get_app_info`, `get_memory_info`,
// `set_menu_save_enabled`, `set_menu_word_wrap`.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw {

std::span<const Command> app_info_commands();

}  // namespace tw
