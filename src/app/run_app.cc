#include "app/run_app.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "app/bridge_guard.h"
#include "app/commands/update_commands.h"
#include "app/external_open.h"
#include "app/setup.h"
#include "command/dispatcher.h"
#include "config/app_context.h"
#include "files/commands/read_file_content.h"
#include "langdetect/warm_up.h"
#include "platform/app.h"
#include "store/autosave_registry.h"
#include "store/storage.h"
#ifdef TARNWICK_GUI
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_shell.h"
#endif

namespace tw {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

struct Launch {
  int argc = 0;
  char** argv = nullptr;
};
Launch launch;

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") return true;
  return false;
}

bool has_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Started from the desktop there is nobody to read the standard error stream: the file is left as it is
// and the message is also shown in a dialog.
[[noreturn]] void startup_failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
#ifdef TARNWICK_GUI
  if (has_display()) show_startup_failure(launch.argc, launch.argv, message, automation_requested(launch.argc, launch.argv));
#endif
  std::_Exit(101);
}

struct ContextJob {
  std::optional<Result<AppContext>> context;
};

void* build_context_thread(void* data) {
  static_cast<ContextJob*>(data)->context.emplace(build_context(embedded_page()));
  return nullptr;
}

// The compiled-in context is built on a thread of its own with a large stack, then joined.
AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) startup_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "tarnwick-context");
  if (pthread_join(thread, nullptr) != 0 || !job.context)
    startup_failure("Creating the compiled-in application context failed.");
  if (!job.context->ok()) startup_failure("Creating the compiled-in application context failed: " + job.context->error().message);
  return std::move(*job.context).value();
}

// Seams for the end-to-end tests, honoured only in a window driven by WebDriver.
void apply_test_seams(App& app) {
  const char* hold = std::getenv("TARNWICK_TEST_SWITCH_FLUSH_HOLD_MS");
  if (auto registry = app.state<AutosaveRegistry>(); registry && hold && *hold)
    registry->switch_flush_hold_ms = std::strtoll(hold, nullptr, 10);
  // Blocks one thread of the blocking pool only: the page and the core go on while a file is read.
  if (const char* read_hold = std::getenv("TARNWICK_TEST_FILE_READ_HOLD_MS"); read_hold && *read_hold) {
    const std::chrono::milliseconds ms(std::strtoll(read_hold, nullptr, 10));
    if (ms.count() > 0) files::set_before_file_read_hook([ms] { std::this_thread::sleep_for(ms); });
  }
}

#ifdef TARNWICK_GUI
// The window paints its first frame in this theme, before the page can ask for the settings.
std::string stored_theme(const App& app) {
  auto storage = app.state<AppStorage>();
  if (!storage) return {};
  auto value = get_app_setting_value(*storage, "theme");
  if (!value || !value->has_value()) return {};
  const std::string& theme = **value;
  return theme == "dark" || theme == "light" ? theme : std::string();
}
#endif

#ifndef TARNWICK_GUI
class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&, const std::string&) override {}
  void channel_send(const std::string&, uint64_t, const Json&) override {}
};
#endif

}  // namespace

void run_app(int argc, char** argv) {
  launch = {argc, argv};
  static const AppContext context = build_context_on_thread();
  running_executable();  // before anything can replace the file

#ifdef TARNWICK_GUI
  auto app = std::make_unique<App>(gtk::make_event_sink());
#else
  auto app = std::make_unique<App>(std::make_shared<NoEvents>());
#endif
  app->set_context(&context);
  // Storage comes before the window system, so its failures are reported even without a display.
  if (auto s = setup_app(*app); !s) startup_failure("Failed to build the application: " + s.error().message);
  sweep_notes_folder_at_start(*app);
  const bool automation = automation_requested(argc, argv);
  if (automation) apply_test_seams(*app);
  if (!has_display()) {
    std::fprintf(stderr, "Tarnwick needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    std::exit(1);
  }
#ifdef TARNWICK_GUI
  GtkRunOptions options{argc, argv, automation, stored_theme(*app), {}};
  options.hooks.check_call = check_bridge_call;
  options.hooks.check_take = check_body_take;
  App& shared = *app;
  options.hooks.launched = [&shared](const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                                     bool later) {
    if (later) on_second_instance(shared, arguments, cwd);
    else open_startup_paths(shared, arguments, cwd);
  };
  options.hooks.dropped = [&shared](const std::string& window, std::vector<std::filesystem::path> paths) {
    queue_dropped_paths(shared, window, std::move(paths));
  };
  options.hooks.dispatch = [&shared](Request&& req) { return dispatch_command(shared, std::move(req)); };
  // Off the main thread while the window comes up: the first paste must not compile the patterns.
  langdetect::start_detection_warm_up();
  int status = run_gtk_application(*app, context, options);
  // The process ends with the loop; threads still finishing work must not outlive the shared objects.
  std::fflush(stderr);
  std::_Exit(status);
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "Tarnwick: this build has no window (configured with TARNWICK_BUILD_GUI=OFF).\n");
  std::exit(1);
#endif
}

}  // namespace tw
