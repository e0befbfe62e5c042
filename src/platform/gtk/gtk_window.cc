// The window and its page: the page's own origin, the guards of the view, the first frame's background
// and the window's creation from its record.
#include <cstdio>
#include <cstdlib>

#include "config/asset_server.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/navigation.h"

namespace tw::gtk {
namespace {

// ---- the page's own origin ------------------------------------------------------------------------

SoupMessageHeaders* response_headers(const HeaderList& headers) {
  // Replacing rather than appending means that of two entries with the same name the last one
  // wins. The caller owns the result until it hands it to a response.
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
  // An address that allow_navigation refuses, or a missing one, never reaches serve_asset: it is
  // answered with status 404 and an empty body.
  if (uri && allow_navigation(uri)) {
    answer = serve_asset(*shell().context, webkit_uri_scheme_request_get_path(request));
  } else {
    answer.status = 404;
    answer.headers = {{"X-Content-Type-Options", "nosniff"}};
  }
  // The bytes are copied because WebKit may read the stream after this function has returned and
  // its local answer is gone.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The response takes ownership of the headers, so they are not freed below; the response, stream
  // and bytes each still have a reference of ours to drop.
  webkit_uri_scheme_response_set_http_headers(response, response_headers(answer.headers));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- guards of the view ---------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Response decisions keep WebKit's default. They must leave before the cast below, which holds
  // only for navigation and new-window decisions.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  // A new-window request is ignored even when its address is allowed, since only a navigation
  // action passes the first test.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && allow_navigation(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  // TRUE says the decision is made; otherwise WebKit would go on to its default, which is to use
  // it.
  return TRUE;
}

// A null answer means no new view, so a page's window.open opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // TRUE marks the menu as handled, which keeps WebKit from showing it.
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// ---- the window's own events -----------------------------------------------------------------------

constexpr const char* kResizedEvent = "window://resized";

// Covers a window that GTK destroys without destroy_window. That function clears the pointers
// before it destroys the widget, so then no entry matches here. The map entry itself stays, and
// with it the last state for save_states.
void on_window_destroy(GtkWidget* widget, gpointer) {
  for (auto& [label, w] : shell().windows) {
    if (GTK_WIDGET(w.window) != widget) continue;
    w.window = nullptr, w.view = nullptr;
    set_window_exists(label, false);
  }
}

// Keeps the state in memory current on each move or resize; nothing is written to disk here. FALSE
// lets GTK go on handling the event.
gboolean on_window_configure(GtkWidget* widget, GdkEvent*, gpointer) {
  for (auto& [label, w] : shell().windows)
    if (GTK_WIDGET(w.window) == widget) shell().remember_state(w);
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  // The mask tells which bits changed, not their values, so both maximising and restoring emit the
  // event; it carries no data of its own.
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    for (auto& [label, w] : shell().windows)
      if (GTK_WIDGET(w.window) == widget) shell().app->events().emit(kResizedEvent, Json(), label);
  }
  // A change of state may come without a new size, so the flags are recorded here too. The callee
  // ignores its event argument, which is why null will do.
  return on_window_configure(widget, nullptr, nullptr);
}

// ---- the web context and the window ---------------------------------------------------------------

// The page's background in each theme: the window and the view show it until the page paints.
constexpr Rgba kLightBackground{0xf0, 0xf2, 0xf7, 0xff};
constexpr Rgba kDarkBackground{0x1b, 0x1e, 0x26, 0xff};

// As the web view answers the page's prefers-color-scheme.
bool system_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  // GTK has no default settings when there is no default screen; light is assumed then.
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  // Either sign is enough: "Adwaita-dark" counts as dark by its name, while plain "Adwaita" does
  // so only with the preference set.
  return prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
}

// A stored theme overrides the system's, and a stored value other than "dark" gives a light first
// frame.
bool first_frame_dark() { return shell().theme.empty() ? system_prefers_dark() : shell().theme == "dark"; }

// The record's own colour counts only in the dark theme; the light one uses the fixed colour
// whatever the record says.
Rgba first_frame_background(const WindowRecord& record) {
  return first_frame_dark() ? record.backgroundColor.value_or(kDarkBackground) : kLightBackground;
}

// Until the web view has a frame of the page, GTK paints the window's own background (light by default).
void paint_window_background(GtkWidget* window, Rgba bg) {
  // With two hex digits a channel the rule takes 37 characters and its terminator, well within the
  // buffer; the dark default gives #1b1e26. Alpha is left out.
  char rule[64];
  std::snprintf(rule, sizeof rule, "window { background-color: #%02x%02x%02x; }", bg.red, bg.green, bg.blue);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  // The provider is added to this window's style context alone, at a priority above the theme's.
  // The context keeps its own reference, so ours is dropped next.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::string bootstrap_script() {
  Json globals = {{"invokeKey", shell().invoke_key}, {"osType", "linux"}, {"windowLabel", "main"}};
  // The page's inline theme script reads it before the first paint; the settings arrive only later.
  if (!shell().theme.empty()) globals["theme"] = shell().theme;
  // The JSON text is used directly as a JavaScript literal. Freezing guards the object's fields,
  // and the property flags keep page scripts from replacing or redefining the object itself. The
  // input counter follows in the same script, so both are in place before page scripts run.
  return "Object.defineProperty(window, '__TARNWICK__', {value: Object.freeze(" + globals.dump() +
         "), writable: false, configurable: false});" + kInputMarkScript;
}

// Serves press and release alike, keeping press_root set only while the primary button is down.
// FALSE passes the event on, so the page still gets its click.
gboolean on_view_button(GtkWidget* view, GdkEventButton* event, gpointer) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (ShellWindow* w = shell().find_by_view(WEBKIT_WEB_VIEW(view))) {
    if (event->type == GDK_BUTTON_RELEASE) {
      w->press_root.reset();
    } else {
      // Double and triple press events land here too and just store the point again; fractions are
      // cut, so 10.7 becomes 10.
      w->press_root = std::pair{static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
    }
  }
  return FALSE;
}

// Returns the view with a floating reference, which the container takes over in create_window. The
// shell's web context, theme, key and automation flag must be set before this call, as they are
// read here once.
WebKitWebView* make_view(const WindowRecord& record) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(bootstrap_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // These properties can be given only at construction, so the content manager and its script have
  // to be ready first.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell().web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            shell().automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The variable's presence is what counts: an empty value or "0" turns it on as well.
  if (std::getenv("TARNWICK_CONSOLE_TO_STDOUT")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  Rgba bg = first_frame_background(record);
  // GDK wants channels from 0 to 1: 0x1b is 27, so it becomes about 0.106.
  GdkRGBA color{bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
  webkit_web_view_set_background_color(view, &color);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_button), nullptr);
  connect_view_close(view);
  connect_file_drops(view);
  connect_body_takes(view);
  return view;
}

}  // namespace

WebKitWebContext* make_web_context(const std::filesystem::path& data_dir) {
  auto base = data_dir / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit accepts the sandbox setting only before the first web process starts, so it belongs
  // here, ahead of any view.
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // serve_page dereferences the shell's context on each allowed request, so that must be set
  // before the first page load.
  webkit_web_context_register_uri_scheme(ctx, "tarnwick", serve_page, nullptr, nullptr);
  register_bridge(ctx);
  use_web_extension(ctx);
  return ctx;
}

// Creates the window hidden from its record; the saved state (or, on a first start, the record's own
// state) then shows it.
void create_window(const WindowRecord& record) {
  Shell& s = shell();
  GtkWidget* window = gtk_application_window_new(s.gtk_app);
  gtk_window_set_title(GTK_WINDOW(window), record.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(record.width), static_cast<int>(record.height));
  gtk_window_set_resizable(GTK_WINDOW(window), record.resizable);
  // One minimum may be given alone: a width of 800 without a height yields 800 by 0, and 0 sets no
  // limit.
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
  // Window and view get the same colour, so the change from GTK's background to the view's is not
  // seen.
  paint_window_background(window, first_frame_background(record));
  WebKitWebView* view = make_view(record);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  connect_window_close(window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configure), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);

  // The handlers find a window by comparing these pointers, so events that come before the entry
  // is filled match nothing. References into a std::map stay valid when other windows are added.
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
    // The window is not realized yet, so remember_state reads it as neither maximised nor
    // fullscreen and marks it visible. Saving at once makes the next start take the path below.
    s.remember_state(w);
    s.save_states();
    focus_window(record.label);
    return;
  }
  // The steps below read the saved record and not w.state, which a configure event may rewrite.
  const WindowState& st = saved->second;
  w.state = st;
  gtk_window_set_decorated(GTK_WINDOW(window), st.decorated);
  // The test is for presence, not value: a saved 0, 0 moves the window to the corner, while a
  // missing coordinate leaves the placing to the window manager.
  if (st.x && st.y) gtk_window_move(GTK_WINDOW(window), *st.x, *st.y);
  // The restored size is set before maximising, so that un-maximising returns to it.
  gtk_window_resize(GTK_WINDOW(window), st.width, st.height);
  if (st.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (st.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  // A record saved as not visible leaves the window hidden, though its page is already loading.
  if (st.visible) focus_window(record.label);
}

}  // namespace tw::gtk
