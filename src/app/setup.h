// The setup step: data directory and database, then the shared objects, in a fixed order.
#pragma once

#include "common/result.h"
#include "platform/app.h"
#include "store/app_data.h"

namespace tw {

// Storage, then the thirteen shared objects in order. The caller goes on with the window.
Status setup_app(App& app);

// Removes, off the main thread, what writes of ended instances left in the notes folder. Other folders
// are swept as the program next writes into them.
void sweep_notes_folder_at_start(App& app);

}  // namespace tw
