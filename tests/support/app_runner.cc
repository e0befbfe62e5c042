// Command tests over the whole app: its table (tw_headless_app) and its setup.
#include "app/setup.h"
#include "support/command_app.h"

namespace tw::testing {

Status setup_command_app(App& app) { return setup_app(app); }

}  // namespace tw::testing
