// `take_external_open_request`: the page takes what files from outside asked it to open.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw {

std::span<const Command> external_open_commands();

}  // namespace tw
