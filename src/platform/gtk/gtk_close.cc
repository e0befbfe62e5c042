// The close protocol: closing is the page's decision, asked from the window manager's close, the
// page's own window.close() and the end signals.
#include <glib-unix.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.h"

namespace tw::gtk {
namespace {

// Closing is the page's decision: it guards unsaved edits and then asks prepare_close, which destroys
// the window itself. A destroy never comes back here, so the flow cannot loop.
// Two exceptions keep the window from being held for good: a page that cannot take the request (not
// loaded, failed to start, crashed: nothing there holds unsaved text) closes at once, and a request made
// again while the page has left the last one unanswered for a while (a hung page) closes too.
constexpr const char* kCloseRequestedEvent = "window://close-requested";
constexpr gint64 kUnansweredCloseMicros = 3 * G_USEC_PER_SEC;

std::map<std::string, gint64>& unanswered_closes() {
  static std::map<std::string, gint64> since;  // window label -> when its request was sent
  return since;
}

// WebKit hands keys to the page one at a time, each after the page took the last, while the close
// request is a script call that overtakes them: the page could read its text with the last keys still
// on their way. A marker key queued behind the user's keys leaves that queue only after all of them, so
// the page's close flow waits until it has seen the marker named in the request.
constexpr guint kInputMarkKey = GDK_KEY_F20;

std::map<WebKitWebView*, unsigned>& input_marks() {
  static std::map<WebKitWebView*, unsigned> sent;  // markers sent since the view's page was loaded
  return sent;
}

// Queues a marker behind every key the view has received; answers its number, 0 when none was sent.
unsigned send_input_mark(WebKitWebView* view) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(view));
  if (!gdk) return 0;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gdk));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = kInputMarkKey;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  if (GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr) gdk_event_set_device(event, keyboard);
  gtk_widget_event(GTK_WIDGET(view), event);
  gdk_event_free(event);
  return ++input_marks()[view];
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer) {
  if (load_event == WEBKIT_LOAD_COMMITTED) input_marks().erase(view);
}

void on_view_destroy(GtkWidget* view, gpointer) { input_marks().erase(WEBKIT_WEB_VIEW(view)); }

void request_close(const std::string& label) {
  auto& unanswered = unanswered_closes();
  if (auto it = unanswered.find(label); it != unanswered.end()) {
    if (g_get_monotonic_time() - it->second < kUnansweredCloseMicros) return;
    g_printerr("tarnwick: the page has not answered the close request; closing the window\n");
    unanswered.erase(it);
    destroy_window(label);
    return;
  }
  unanswered[label] = g_get_monotonic_time();
  Json payload = Json::object();
  if (ShellWindow* w = shell().find(label); w && w->view) {
    if (unsigned mark = send_input_mark(w->view)) payload["inputMark"] = mark;
  }
  deliver_event(label, kCloseRequestedEvent, payload, [label](bool taken) {
    unanswered_closes().erase(label);
    if (taken) return;
    g_printerr("tarnwick: no page takes the close request; closing the window\n");
    destroy_window(label);
  });
}

void on_view_close(WebKitWebView* view, gpointer) {
  ShellWindow* w = shell().find_by_view(view);
  if (!w) return;
  // The driver of an automated session closes its windows this way and must not be asked.
  if (shell().automation) destroy_window(w->label);
  else request_close(w->label);
}

gboolean on_window_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  for (auto& [label, w] : shell().windows) {
    if (GTK_WIDGET(w.window) == widget) {
      shell().remember_state(w);
      shell().save_states();
      request_close(label);
    }
  }
  return TRUE;
}

// A logout, a shutdown or a closed terminal asks with SIGTERM or SIGHUP: every window gets the close
// request of the window manager (the page flushes its text first), and the program ends with the last
// window. A second signal, or a close that has not finished within the deadline, ends it anyway.
constexpr guint kSignalCloseSeconds = 5;

gboolean quit_now(gpointer) {
  g_application_quit(G_APPLICATION(shell().gtk_app));
  return G_SOURCE_REMOVE;
}

gboolean on_close_deadline(gpointer) {
  g_printerr("tarnwick: the windows did not close in time after the signal; ending\n");
  return quit_now(nullptr);
}

gboolean on_end_signal(gpointer) {
  static bool closing = false;
  if (closing) {
    g_printerr("tarnwick: second signal; ending at once\n");
    quit_now(nullptr);
    return G_SOURCE_CONTINUE;
  }
  closing = true;
  std::vector<std::string> open;
  for (auto& [label, w] : shell().windows) {
    if (!w.window) continue;
    shell().remember_state(w);
    open.push_back(label);
  }
  if (open.empty()) {
    quit_now(nullptr);
    return G_SOURCE_CONTINUE;
  }
  shell().save_states();
  g_timeout_add_seconds(kSignalCloseSeconds, on_close_deadline, nullptr);
  for (const auto& label : open) request_close(label);
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The marker counter runs before any page script, so no listener of the page ever sees a marker.
const char* const kInputMarkScript = R"JS(
(() => {
  let seen = 0;
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'F20') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    seen += 1;
  }, true);
  Object.defineProperty(window, '__TARNWICK_INPUT_MARKS__', { get: () => seen, configurable: false });
})();
)JS";

void connect_view_close(WebKitWebView* view) {
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), nullptr);
}

void connect_window_close(GtkWidget* window) {
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
}

void close_windows_on_end_signals() {
  g_unix_signal_add(SIGTERM, on_end_signal, nullptr);
  g_unix_signal_add(SIGHUP, on_end_signal, nullptr);
}

}  // namespace tw::gtk
