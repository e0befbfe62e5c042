// Detection compiles its pattern lists on first use, which takes long enough to stall a window.
// The program builds them on a background thread right after start; a detection that comes first
// waits only for the list it needs while that list is being built.
#pragma once

namespace tw::langdetect {

// Builds every list detection reads and runs each custom detector once. Safe to call from any thread
// and more than once.
void warm_up_detection();

// Starts warm_up_detection on a detached low-priority thread. For the program only: a process that
// ends with exit() while the thread still builds would destroy the lists under it.
void start_detection_warm_up();

}  // namespace tw::langdetect
