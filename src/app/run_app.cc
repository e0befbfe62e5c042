#include "app/run_app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/setup.h"
#include "platform/app.h"

namespace tw {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void startup_failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

void* build_context_thread(void*) { return nullptr; }

// The compiled-in context is built on a thread with a large stack, as its tables are deep.
void build_context_on_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) startup_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  if (pthread_join(thread, nullptr) != 0) startup_failure("Creating the compiled-in application context failed.");
}

class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&, const std::string&) override {}
  void channel_send(const std::string&, uint64_t, const Json&) override {}
};

}  // namespace

void run_app(int, char**) {
  build_context_on_thread();
  auto app = std::make_unique<App>(std::make_shared<NoEvents>());
  if (auto s = setup_app(*app); !s) startup_failure("Failed to build the application: " + s.error());
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    std::fprintf(stderr, "Tarnwick needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    std::exit(1);
  }
  std::fprintf(stderr, "Tarnwick: this build has no window yet.\n");
  std::exit(1);
}

}  // namespace tw
