// The desktop: the application, its window with the page, the bridge and the native services.
#pragma once

#include "config/app_context.h"
#include "platform/app.h"
#include "platform/window_hooks.h"

namespace tw {

struct GtkRunOptions {
  int argc = 0;
  char** argv = nullptr;
  bool automation = false;  // driven by WebDriver: runs alone, accepts automation
  WindowHooks hooks;
};

// Runs the GTK main loop until the last window closes; returns the process exit status.
// REQUIRES: setup has run on `app`.
int run_gtk_application(App& app, const AppContext& context, const GtkRunOptions& options);

}  // namespace tw
