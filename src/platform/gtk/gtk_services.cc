// Native services on GTK. GTK is only touched on the main loop; callers may be on the blocking pool (the
// call then waits for the loop) or on the main loop itself (synchronous commands: the work runs at once).
// Nothing here waits for another process on the main loop: launches do not wait for the program they
// start, and the file manager is asked over D-Bus asynchronously.
#include <gio/gio.h>

#include <cstdio>

#include "platform/gtk/gtk_shell.h"

namespace tw::gtk {
namespace {

std::function<void(GtkNativeDialog*)>& dialog_shown_hook() {
  static std::function<void(GtkNativeDialog*)> hook;
  return hook;
}

gboolean run_dialog_shown_hook(gpointer dialog) {
  if (dialog_shown_hook()) dialog_shown_hook()(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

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
    if (dialog_shown_hook()) {
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_dialog_shown_hook, g_object_ref(dialog), g_object_unref);
    }
    // The dialog runs its own loop: on the main thread the page and other windows keep being served.
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      char* file = gtk_file_chooser_get_filename(chooser);
      char* uri = file ? nullptr : gtk_file_chooser_get_uri(chooser);
      chosen = chooser_answer(file, uri);
      g_free(file);
      g_free(uri);
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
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

// A modal GtkMessageDialog on the main loop; its own loop keeps the windows served while it is open.
class GtkMessageDialogs : public MessageDialogs {
 public:
  bool confirm(const ConfirmOptions& o) override {
    return call_on_main([&]() -> bool {
      ShellWindow* owner = shell().find(o.owner_window);
      GtkWidget* dialog = gtk_message_dialog_new(owner ? owner->window : nullptr,
                                                 static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", o.message.c_str());
      gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
      gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), o.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
      const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
      gtk_widget_destroy(dialog);
      return accepted;
    });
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

// Starts the default application of a URI; it returns once the program is started, without waiting
// for it. On the main loop.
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

// One reveal in flight: the file manager's answer arrives on the main loop; without a file manager the
// folder opens instead. Whoever waits gets the outcome through `done`.
struct Reveal {
  std::filesystem::path path;
  std::function<void(Status)> done;
};

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  Status outcome;
  if (reply) {
    g_variant_unref(reply);
  } else {
    g_clear_error(&error);
    outcome = launch_uri(file_uri(reveal->path.parent_path()));
  }
  reveal->done(std::move(outcome));
}

// On the main loop: asks the file manager to select the file (its ShowItems); `done` runs on the loop.
void start_reveal(const std::filesystem::path& path, std::function<void(Status)> done) {
  GDBusConnection* bus = shell().gtk_app ? g_application_get_dbus_connection(G_APPLICATION(shell().gtk_app)) : nullptr;
  if (!bus) {
    done(launch_uri(file_uri(path.parent_path())));
    return;
  }
  std::string uri = file_uri(path);
  const char* uris[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, new Reveal{path, std::move(done)});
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
  // From the blocking pool the outcome is awaited; on the main loop the request is only started, and a
  // failure of both ways is logged.
  Status reveal(const std::filesystem::path& path) override {
    if (on_main_thread()) {
      start_reveal(path, [](Status outcome) {
        if (!outcome) std::fprintf(stderr, "Failed to reveal document: %s\n", outcome.error().message.c_str());
      });
      return {};
    }
    auto outcome = std::make_shared<std::promise<Status>>();
    auto future = outcome->get_future();
    post_to_main([path, outcome] { start_reveal(path, [outcome](Status s) { outcome->set_value(std::move(s)); }); });
    return future.get();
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

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void set_dialog_shown_hook(std::function<void(GtkNativeDialog*)> hook) { dialog_shown_hook() = std::move(hook); }

std::optional<std::filesystem::path> chooser_answer(const char* local_path, const char* uri) {
  if (local_path && *local_path) return std::filesystem::path(local_path);
  if (uri && *uri) return std::filesystem::path(uri);
  return std::nullopt;
}

PlatformServices* gtk_services() {
  static GtkDialogs dialogs;
  static GtkClipboardService clipboard;
  static GtkOpener opener;
  static GtkWindows windows;
  static GtkMessageDialogs messages;
  static PlatformServices services{&dialogs, &clipboard, &opener, &windows, &messages};
  return &services;
}

}  // namespace tw::gtk
