// The shell's windows: lookup, their saved state, and the operations the bridge and the services share.
#include <mutex>
#include <set>

#include "platform/gtk/gtk_shell.h"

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

}  // namespace

void set_window_exists(const std::string& label, bool exists) {
  ExistingWindows& existing = existing_windows();
  std::lock_guard lock(existing.mu);
  if (exists) existing.labels.insert(label);
  else existing.labels.erase(label);
}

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

}  // namespace tw::gtk
