// State shared by the GTK files: one shell per process, touched on the main thread only unless noted.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "platform/app.h"
#include "platform/services.h"
#include "platform/shared_body.h"
#include "platform/window_hooks.h"
#include "platform/window_state.h"

namespace tw::gtk {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowState state;  // last known; written to disk when the window closes
  // Where the primary button went down on the page (root coordinates), while it is held: a move the
  // page asks for once the pointer has left that point starts from there.
  std::optional<std::pair<int, int>> press_root;
};

struct Shell {
  App* app = nullptr;
  const AppContext* context = nullptr;
  bool automation = false;
  WindowHooks hooks;
  std::string invoke_key;
  std::string theme;  // the stored theme the first frame is painted in; empty: the system's
  std::filesystem::path state_file;
  WindowStates saved_states;
  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, ShellWindow> windows;
  SharedBodies bodies;  // safe from any thread

  ShellWindow* find(const std::string& label);
  ShellWindow* find_by_view(WebKitWebView* view);
  void remember_state(ShellWindow& w);
  void save_states();
};

Shell& shell();

// Runs `fn` on the main loop later, in posting order; safe from any thread.
void post_to_main(std::function<void()> fn);

// True on the thread that runs the main loop, while it runs it.
bool on_main_thread();

// Runs `fn` on the main loop and waits for it; on the main thread itself it runs at once, since waiting
// there for the loop would wait for ever.
template <class F>
auto call_on_main(F fn) -> decltype(fn());

// Registers the "ipc" scheme on the context: the page's command bridge.
void register_bridge(WebKitWebContext* context);
// Gives the context the web extension that takes large bodies by shared memory, when it can be written out.
void use_web_extension(WebKitWebContext* context);
// Hands the view's page, through the web extension, the large bodies it was told the tokens of.
void connect_body_takes(WebKitWebView* view);

// Core -> page messages through the views' JavaScript.
std::shared_ptr<EventSink> make_event_sink();

// Hands one event to one window's page, then says whether a listener of the page took it: false when the
// window has no page, the page has no bridge yet, or nothing on it listens. On the main loop.
void deliver_event(const std::string& label, const std::string& event, const Json& payload,
                   std::function<void(bool taken)> done);

// Dialogs, clipboard, opener and window services on GTK.
PlatformServices* gtk_services();

// Tests only: called with each file dialog right after it is shown, on the main loop.
void set_dialog_shown_hook(std::function<void(GtkNativeDialog*)> hook);

// What a file dialog answers for an accepted choice: its local path; else the URL as chosen, which is
// never absolute, so the command refuses it as not a filesystem path; else nothing.
std::optional<std::filesystem::path> chooser_answer(const char* local_path, const char* uri);

// Window operations shared by the bridge's framework commands and the services.
void destroy_window(const std::string& label);
// True from the window's creation until its destruction. Safe from any thread.
bool window_exists(const std::string& label);
void focus_window(const std::string& label);
// Records the window as created or destroyed for window_exists.
void set_window_exists(const std::string& label, bool exists);

// The window and its page (gtk_window.cc).
WebKitWebContext* make_web_context(const std::filesystem::path& data_dir);
// Creates the window hidden from its record; the saved state (or, on a first start, the record's own
// state) then shows it.
void create_window(const WindowRecord& record);

// The close protocol (gtk_close.cc).
// The page's counter of input markers, injected before any page script.
extern const char* const kInputMarkScript;
void connect_view_close(WebKitWebView* view);
void connect_window_close(GtkWidget* window);
// SIGTERM and SIGHUP close every window as the window manager would.
void close_windows_on_end_signals();

// Files dropped from outside (gtk_drop.cc).
void connect_file_drops(WebKitWebView* view);

// A WebDriver session drives the main window (gtk_automation.cc).
void allow_automation(WebKitWebContext* context);

template <class F>
auto call_on_main(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (on_main_thread()) return fn();
  auto done = std::make_shared<std::promise<R>>();
  auto future = done->get_future();
  post_to_main([done, fn = std::move(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      done->set_value();
    } else {
      done->set_value(fn());
    }
  });
  return future.get();
}

}  // namespace tw::gtk
