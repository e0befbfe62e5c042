// Files dropped from outside: a drag of local files from another program is ours, so WebKit must
// neither insert the addresses nor navigate to them. Drags that start inside the page (text in the
// editor) stay WebKit's.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.h"

namespace tw::gtk {
namespace {

// Turns a drag of files from another program into events for the page. The handlers share one
// test, is_file_drag, and keep nothing between calls: motion accepts the drag, the drop only
// requests the data, and the arrival of that data finishes the drag, emits the paths and calls the
// dropped hook. When the test fails they return without acting, so WebKit's own handling goes on.
constexpr const char* kDropEvent = "window://file-drop";

bool is_file_drag(GtkWidget* widget, GdkDragContext* context) {
  // GTK names a source widget only for drags begun in this program.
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
  // A motion handler that returns TRUE must also answer with a status; copy leaves the files with
  // their source.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  emit_drop_event(widget, "over", {});
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // GTK also sends a leave just before a drop, so the page sees "leave" and then "drop".
  if (is_file_drag(widget, context)) emit_drop_event(widget, "leave", {});
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(widget, context)) return FALSE;
  // The data comes later, in on_drag_data_received; returning TRUE here obliges that handler to
  // call gtk_drag_finish.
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
  // Without a local file the drag ends as failed, yet the event and the hook still run with empty
  // lists.
  gtk_drag_finish(context, !batch.empty(), FALSE, time);
  emit_drop_event(widget, "drop", paths);
  ShellWindow* w = shell().find_by_view(WEBKIT_WEB_VIEW(widget));
  if (w && shell().hooks.dropped) shell().hooks.dropped(w->label, std::move(batch));
}

}  // namespace

void connect_file_drops(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
}

}  // namespace tw::gtk
