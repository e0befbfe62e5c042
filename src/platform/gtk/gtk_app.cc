/*
 * Runs the GTK application and, apart from that, shows the error dialog for a program that cannot
 * start. run_gtk_application fills the shared Shell first, because the handlers it connects read
 * everything from there once g_application_run starts emitting signals. Startup then builds the
 * web context and the main window, and each command line is handed to the launched hook. The
 * failure dialog uses none of this state: it initialises GTK itself and blocks in its own loop.
 */
#include "platform/gtk/gtk_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.h"
#include "platform/invoke_key.h"

namespace tw::gtk {
namespace {

void on_startup(GApplication* application, gpointer) {
  Shell& s = shell();
  if (!s.automation && !g_application_get_dbus_connection(application))
    std::fprintf(stderr, "Tarnwick: no session bus, so this launch runs as an independent instance.\n");
  s.web_context = make_web_context(s.state_file.parent_path());
  // Comes before create_window, so the session handler is connected by the time the main window is
  // made.
  if (s.automation) allow_automation(s.web_context);
  const WindowRecord* main = s.context->config.find_window("main");
  if (!main) {
    std::fprintf(stderr, "Failed to build the application: main window configuration is missing\n");
    // Ends the process from inside the signal handler with status 101, skipping static destructors
    // and atexit handlers.
    std::_Exit(101);
  }
  create_window(*main);
}

// The program's own launch and every later one arrive here, with their arguments and working folder.
int on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(cmdline);
  // Relative paths in the arguments belong to the launching process's folder; "." is used only
  // when that folder is unknown.
  std::filesystem::path base = cwd ? cwd : ".";
  if (shell().hooks.launched) shell().hooks.launched(arguments, base, g_application_command_line_get_is_remote(cmdline));
  return 0;
}

constexpr char kStartupFailureTitle[] = "Tarnwick could not start";

// Every label of the dialog's message area, in order, one line each.
gboolean print_dialog_texts(GtkWidget* dialog, GdkEvent*, gpointer) {
  std::string out = std::string("startup-failure-dialog: ") + gtk_window_get_title(GTK_WINDOW(dialog)) + "\n";
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_LABEL(c->data) && gtk_widget_get_visible(GTK_WIDGET(c->data)))
      out += std::string("startup-failure-dialog: ") + gtk_label_get_text(GTK_LABEL(c->data)) + "\n";
  // Frees only the list; the labels still belong to the dialog.
  g_list_free(children);
  std::fputs(out.c_str(), stdout);
  // The dialog keeps blocking after this, and a piped stdout is buffered, so a reader would
  // otherwise wait until exit.
  std::fflush(stdout);
  return FALSE;
}

}  // namespace
}  // namespace tw::gtk

namespace tw {

void show_startup_failure(int argc, char** argv, const std::string& message, bool automation) {
  if (!gtk_init_check(&argc, &argv)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             gtk::kStartupFailureTitle);
  // Passed through "%s" so that a percent sign in the message is not taken as a format.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), gtk::kStartupFailureTitle);
  if (automation) g_signal_connect(dialog, "map-event", G_CALLBACK(gtk::print_dialog_texts), nullptr);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

int run_gtk_application(App& app, const AppContext& context, const GtkRunOptions& options) {
  using namespace gtk;
  Shell& s = shell();
  // Shell keeps bare pointers to app and context, so both must outlive the main loop.
  s.app = &app;
  s.context = &context;
  s.automation = options.automation;
  s.hooks = options.hooks;
  s.invoke_key = new_invoke_key();
  s.theme = options.theme;
  // Without a data folder state_file stays empty, and no saved states are loaded.
  if (auto storage_dir = app.data_dir(); !storage_dir.empty()) {
    s.state_file = storage_dir / kWindowStateFileName;
    s.saved_states = load_window_states(s.state_file);
  }
  app.set_services(gtk_services());

  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT);
  // An automated run neither hands its launch to a running instance nor takes launches from
  // others.
  if (options.automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  s.gtk_app = gtk_application_new(context.config.identifier.c_str(), flags);
  g_signal_connect(s.gtk_app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(s.gtk_app, "command-line", G_CALLBACK(on_command_line), nullptr);
  close_windows_on_end_signals();
  int status = g_application_run(G_APPLICATION(s.gtk_app), options.argc, options.argv);
  s.save_states();
  return status;
}

}  // namespace tw
