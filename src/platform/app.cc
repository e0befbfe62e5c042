#include "platform/app.h"

namespace tw {

App::App(std::shared_ptr<EventSink> events)
    : events_(std::move(events)), runtime_(std::make_unique<Runtime>()) {}

// The runtime goes first: its threads may still reach the shared objects while they finish.
App::~App() { runtime_.reset(); }

}  // namespace tw
