// The autosave worker: a plain thread that every 500 ms asks the page for the text of each due vellum,
// or writes a due CSV table itself. It holds the shared objects only weakly and ends once the
// application that owned them is gone.
#pragma once

#include <memory>
#include <string>

#include "platform/app.h"

namespace tw {

// Starts the detached worker thread. REQUIRES: the shared objects are registered.
void start_autosave_worker(App& app);

// "autosave://save-failed" {message} to every window.
void emit_save_failed(EventSink& events, const std::string& message);

}  // namespace tw
