#include "platform/gtk/gtk_app.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/navigation.h"
#include "config/asset_server.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/invoke_key.h"

namespace tw::gtk {

Shell& shell() {
  static Shell instance;
  return instance;
}

ShellWindow* Shell::find(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

ShellWindow* Shell::find_by_view(WebKitWebView* view) {
  for (auto& [label, w] : windows)
    if (w.view == view) return &w;
  return nullptr;
}

void Shell::remember_state(ShellWindow& w) {
  if (!w.window) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  w.state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w.state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // Size and position are those of the restored window, so a maximised window un-maximises to them.
  if (!w.state.maximized && !w.state.fullscreen) {
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w.window, &width, &height);
    gtk_window_get_position(w.window, &x, &y);
    if (width > 0 && height > 0) w.state.width = width, w.state.height = height;
    w.state.x = x;
    w.state.y = y;
  }
  w.state.decorated = gtk_window_get_decorated(w.window);
  w.state.visible = true;  // a closing window is recorded visible, so the next start shows it
}

void Shell::save_states() {
  for (auto& [label, w] : windows) saved_states[label] = w.state;
  if (!state_file.empty()) save_window_states(state_file, saved_states);
}

namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), free_posted);
}

namespace {

// The labels of the windows not yet destroyed, for threads that may not look at the shell.
struct ExistingWindows {
  std::mutex mu;
  std::set<std::string> labels;
};

ExistingWindows& existing_windows() {
  static ExistingWindows instance;
  return instance;
}

void set_window_exists(const std::string& label, bool exists) {
  ExistingWindows& existing = existing_windows();
  std::lock_guard lock(existing.mu);
  if (exists) existing.labels.insert(label);
  else existing.labels.erase(label);
}

}  // namespace

bool window_exists(const std::string& label) {
  ExistingWindows& existing = existing_windows();
  std::lock_guard lock(existing.mu);
  return existing.labels.contains(label);
}

void destroy_window(const std::string& label) {
  Shell& s = shell();
  ShellWindow* w = s.find(label);
  if (!w || !w->window) return;
  s.remember_state(*w);
  s.save_states();
  GtkWindow* window = w->window;
  w->window = nullptr;
  w->view = nullptr;
  set_window_exists(label, false);
  gtk_widget_destroy(GTK_WIDGET(window));
}

void focus_window(const std::string& label) {
  ShellWindow* w = shell().find(label);
  if (!w || !w->window) return;
  gtk_widget_show_all(GTK_WIDGET(w->window));
  gtk_window_present(w->window);
}

namespace {

// ---- the page's own origin ------------------------------------------------------------------------

SoupMessageHeaders* response_headers(const HeaderList& headers) {
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_replace(h, name.c_str(), value.c_str());
  // Every served file carries the policy once, replacing any earlier value.
  soup_message_headers_replace(h, std::string(kPermissionsPolicyName).c_str(),
                               std::string(kPermissionsPolicyValue).c_str());
  return h;
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse answer;
  if (uri && allow_navigation(uri)) {
    answer = serve_asset(*shell().context, webkit_uri_scheme_request_get_path(request));
  } else {
    answer.status = 404;
    answer.headers = {{"X-Content-Type-Options", "nosniff"}};
  }
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, response_headers(answer.headers));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- guards of the view ---------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && allow_navigation(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Closing is the page's decision: it guards unsaved edits and then asks prepare_close, which destroys
// the window itself. A destroy never comes back here, so the flow cannot loop.
// Two exceptions keep the window from being held for good: a page that cannot take the request (not
// loaded, failed to start, crashed: nothing there holds unsaved text) closes at once, and a request made
// again while the page has left the last one unanswered for a while (a hung page) closes too.
constexpr const char* kCloseRequestedEvent = "window://close-requested";
constexpr const char* kResizedEvent = "window://resized";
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

void on_window_destroy(GtkWidget* widget, gpointer) {
  for (auto& [label, w] : shell().windows) {
    if (GTK_WIDGET(w.window) != widget) continue;
    w.window = nullptr, w.view = nullptr;
    set_window_exists(label, false);
  }
}

gboolean on_window_configure(GtkWidget* widget, GdkEvent*, gpointer) {
  for (auto& [label, w] : shell().windows)
    if (GTK_WIDGET(w.window) == widget) shell().remember_state(w);
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    for (auto& [label, w] : shell().windows)
      if (GTK_WIDGET(w.window) == widget) shell().app->events().emit(kResizedEvent, Json(), label);
  }
  return on_window_configure(widget, nullptr, nullptr);
}

// ---- files dropped from outside ---------------------------------------------------------------------
// A drag of local files from another program is ours: WebKit must neither insert the addresses nor
// navigate to them. Drags that start inside the page (text in the editor) stay WebKit's.

constexpr const char* kDropEvent = "window://file-drop";

bool is_file_drag(GtkWidget* widget, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE &&
         g_list_find(gdk_drag_context_list_targets(context), uri_list) != nullptr;
}

void emit_drop_event(GtkWidget* widget, const char* type, const std::vector<std::string>& paths) {
  ShellWindow* w = shell().find_by_view(WEBKIT_WEB_VIEW(widget));
  if (!w) return;
  shell().app->events().emit(kDropEvent, Json{{"type", type}, {"paths", paths}}, w->label);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(widget, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  emit_drop_event(widget, "over", {});
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (is_file_drag(widget, context)) emit_drop_event(widget, "leave", {});
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(widget, context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
  if (!is_file_drag(widget, context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  std::vector<std::filesystem::path> batch;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {  // local files only
        paths.emplace_back(file);
        batch.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !batch.empty(), FALSE, time);
  emit_drop_event(widget, "drop", paths);
  ShellWindow* w = shell().find_by_view(WEBKIT_WEB_VIEW(widget));
  if (w && shell().hooks.dropped) shell().hooks.dropped(w->label, std::move(batch));
}

// ---- the web context and the window ---------------------------------------------------------------

// The marker counter runs before any page script, so no listener of the page ever sees a marker.
constexpr const char* kInputMarkScript = R"JS(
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

std::string bootstrap_script() {
  Json globals = {{"invokeKey", shell().invoke_key}, {"osType", "linux"}, {"windowLabel", "main"}};
  return "Object.defineProperty(window, '__TARNWICK__', {value: Object.freeze(" + globals.dump() +
         "), writable: false, configurable: false});" + kInputMarkScript;
}

WebKitWebContext* make_web_context(const std::filesystem::path& data_dir) {
  auto base = data_dir / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(ctx, "tarnwick", serve_page, nullptr, nullptr);
  register_bridge(ctx);
  return ctx;
}

WebKitWebView* make_view(const WindowRecord& record) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(bootstrap_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell().web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            shell().automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (std::getenv("TARNWICK_CONSOLE_TO_STDOUT")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  Rgba bg = record.backgroundColor.value_or(Rgba{0x1b, 0x1e, 0x26, 0xff});
  GdkRGBA color{bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
  webkit_web_view_set_background_color(view, &color);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  return view;
}

// Creates the window hidden from its record; the saved state (or, on a first start, the record's own
// state) then shows it.
void create_window(const WindowRecord& record) {
  Shell& s = shell();
  GtkWidget* window = gtk_application_window_new(s.gtk_app);
  gtk_window_set_title(GTK_WINDOW(window), record.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(record.width), static_cast<int>(record.height));
  gtk_window_set_resizable(GTK_WINDOW(window), record.resizable);
  if (record.minWidth || record.minHeight) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(record.minWidth.value_or(0));
    hints.min_height = static_cast<int>(record.minHeight.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!record.decorations) {
    // An empty title widget keeps client-side resize edges and the shadow without a native title bar.
    GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_titlebar(GTK_WINDOW(window), empty);
    // GTK styles a title widget like a header bar; this one must take no room at all.
    gtk_style_context_remove_class(gtk_widget_get_style_context(empty), "titlebar");
    gtk_widget_set_size_request(empty, -1, 0);
  }
  WebKitWebView* view = make_view(record);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configure), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);

  ShellWindow& w = s.windows[record.label];
  w.label = record.label;
  w.window = GTK_WINDOW(window);
  w.view = view;
  set_window_exists(record.label, true);
  w.state.width = static_cast<int>(record.width);
  w.state.height = static_cast<int>(record.height);

  std::string url = std::string(kPageOrigin) + "/";
  webkit_web_view_load_uri(view, url.c_str());

  auto saved = s.saved_states.find(record.label);
  if (saved == s.saved_states.end()) {
    s.remember_state(w);
    s.save_states();
    focus_window(record.label);
    return;
  }
  const WindowState& st = saved->second;
  w.state = st;
  gtk_window_set_decorated(GTK_WINDOW(window), st.decorated);
  if (st.x && st.y) gtk_window_move(GTK_WINDOW(window), *st.x, *st.y);
  gtk_window_resize(GTK_WINDOW(window), st.width, st.height);
  if (st.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (st.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  if (st.visible) focus_window(record.label);
}

// ---- automation -----------------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  ShellWindow* w = shell().find("main");
  return w ? w->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell().context->config.productName.c_str());
  const auto& v = shell().context->package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- the application ------------------------------------------------------------------------------

void on_startup(GApplication* application, gpointer) {
  Shell& s = shell();
  if (!s.automation && !g_application_get_dbus_connection(application))
    std::fprintf(stderr, "Tarnwick: no session bus, so this launch runs as an independent instance.\n");
  s.web_context = make_web_context(s.state_file.parent_path());
  if (s.automation) {
    webkit_web_context_set_automation_allowed(s.web_context, TRUE);
    g_signal_connect(s.web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  const WindowRecord* main = s.context->config.find_window("main");
  if (!main) {
    std::fprintf(stderr, "Failed to build the application: main window configuration is missing\n");
    std::_Exit(101);
  }
  create_window(*main);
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

// The program's own launch and every later one arrive here, with their arguments and working folder.
int on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(cmdline);
  std::filesystem::path base = cwd ? cwd : ".";
  if (shell().hooks.launched) shell().hooks.launched(arguments, base, g_application_command_line_get_is_remote(cmdline));
  return 0;
}

}  // namespace
}  // namespace tw::gtk

namespace tw {

int run_gtk_application(App& app, const AppContext& context, const GtkRunOptions& options) {
  using namespace gtk;
  Shell& s = shell();
  s.app = &app;
  s.context = &context;
  s.automation = options.automation;
  s.hooks = options.hooks;
  s.invoke_key = new_invoke_key();
  if (auto storage_dir = app.data_dir(); !storage_dir.empty()) {
    s.state_file = storage_dir / kWindowStateFileName;
    s.saved_states = load_window_states(s.state_file);
  }
  app.set_services(gtk_services());

  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT);
  if (options.automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  s.gtk_app = gtk_application_new(context.config.identifier.c_str(), flags);
  g_signal_connect(s.gtk_app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(s.gtk_app, "command-line", G_CALLBACK(on_command_line), nullptr);
  g_unix_signal_add(SIGTERM, on_end_signal, nullptr);
  g_unix_signal_add(SIGHUP, on_end_signal, nullptr);
  int status = g_application_run(G_APPLICATION(s.gtk_app), options.argc, options.argv);
  s.save_states();
  return status;
}

}  // namespace tw
