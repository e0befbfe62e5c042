// Native services on GTK. Callers run on the blocking pool; GTK itself is only touched on the main loop.
#include <gio/gio.h>

#include "platform/gtk/gtk_shell.h"

namespace tw::gtk {
namespace {

std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action, const FileDialogOptions& options) {
  return call_on_main([&]() -> std::optional<std::filesystem::path> {
    ShellWindow* owner = shell().find(options.owner_window);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.c_str(), owner ? owner->window : nullptr, action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.start_folder) gtk_file_chooser_set_current_folder(chooser, options.start_folder->c_str());
    if (options.file_name && action == GTK_FILE_CHOOSER_ACTION_SAVE)
      gtk_file_chooser_set_current_name(chooser, options.file_name->c_str());
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // A URL counts only when it names a local file.
      if (char* file = gtk_file_chooser_get_filename(chooser)) {
        chosen = std::filesystem::path(file);
        g_free(file);
      }
    }
    g_object_unref(dialog);
    return chosen;
  });
}

class GtkDialogs : public Dialogs {
 public:
  std::optional<std::filesystem::path> pick_file(const FileDialogOptions& o) override {
    return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, o);
  }
  std::optional<std::filesystem::path> save_file(const FileDialogOptions& o) override {
    return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, o);
  }
  std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& o) override {
    return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, o);
  }
};

class GtkClipboardService : public Clipboard {
 public:
  Status write_text(const std::string& text) override {
    return call_on_main([&]() -> Status {
      GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      if (!clip) return fail("no clipboard is available");
      gtk_clipboard_set_text(clip, text.data(), static_cast<gint>(text.size()));
      // Kept available after the program ends, where a clipboard manager runs.
      gtk_clipboard_set_can_store(clip, nullptr, 0);
      return {};
    });
  }
};

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "no application opens it";
  g_clear_error(&error);
  return fail(message);
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

class GtkOpener : public Opener {
 public:
  Status open_url(const std::string& url) override {
    return call_on_main([&] { return launch_uri(url); });
  }
  Status open_path(const std::filesystem::path& path) override {
    std::string uri = file_uri(path);
    return call_on_main([&] { return launch_uri(uri); });
  }
  // The file manager's ShowItems selects the file; without one on the bus, its folder opens.
  Status reveal(const std::filesystem::path& path) override {
    std::string text = file_uri(path);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
      const char* uris[] = {text.c_str(), nullptr};
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      g_object_unref(bus);
      if (reply) {
        g_variant_unref(reply);
        return {};
      }
      g_clear_error(&error);
    }
    return open_path(path.parent_path());
  }
};

class GtkWindows : public Windows {
 public:
  void destroy(const std::string& window) override {
    post_to_main([window] { destroy_window(window); });
  }
  void focus(const std::string& window) override {
    post_to_main([window] { focus_window(window); });
  }
  bool exists(const std::string& window) const override { return window_exists(window); }
};

}  // namespace

PlatformServices* gtk_services() {
  static GtkDialogs dialogs;
  static GtkClipboardService clipboard;
  static GtkOpener opener;
  static GtkWindows windows;
  static PlatformServices services{&dialogs, &clipboard, &opener, &windows};
  return &services;
}

}  // namespace tw::gtk
