// The desktop: the application, its window with the page, the bridge and the native services.
#pragma once

#include <string>

#include "config/app_context.h"
#include "platform/app.h"
#include "platform/window_hooks.h"

namespace tw {

struct GtkRunOptions {
  int argc = 0;
  char** argv = nullptr;
  bool automation = false;  // driven by WebDriver: runs alone, accepts automation
  std::string theme;        // the stored theme, "dark" or "light"; empty when none is stored
  WindowHooks hooks;
};

// Runs the GTK main loop until the last window closes; returns the process exit status.
// REQUIRES: setup has run on `app`.
int run_gtk_application(App& app, const AppContext& context, const GtkRunOptions& options);

// The program cannot start: the message in a native error dialog, shown until it is closed. Nothing when
// the display cannot be opened. With `automation`, the dialog's texts are printed once it is on the screen
// (what a test reads back of the real dialog).
void show_startup_failure(int argc, char** argv, const std::string& message, bool automation);

}  // namespace tw
