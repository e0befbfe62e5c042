// WebDriver sessions: allowed only when the program was started for automation; they drive the main window.
#include "platform/gtk/gtk_shell.h"

namespace tw::gtk {
namespace {

// Offers the session the existing main view instead of opening a new one, or null when no window
// is labelled "main".
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  ShellWindow* w = shell().find("main");
  return w ? w->view : nullptr;
}

// Names the program and its version to the new session, both read from the context that
// run_gtk_application stored. The create-web-view handler is connected here because that signal
// belongs to the session, not to the web context.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell().context->config.productName.c_str());
  const auto& v = shell().context->package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference, so ours is dropped.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

}  // namespace

void allow_automation(WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}

}  // namespace tw::gtk
