#pragma once

namespace tw {

// The run step: builds the compiled-in context on its own thread, sets the application up and runs its
// event loop. Never returns; start-up failures end the process with status 101.
[[noreturn]] void run_app(int argc, char** argv);

}  // namespace tw
