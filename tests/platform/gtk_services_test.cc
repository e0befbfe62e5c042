// The GTK services under a real main loop (Xvfb, a private session bus, no page): each is called from the
// main thread, as a synchronous command calls it, and from a pool thread, as a task does, and each returns
// without waiting on the loop it runs on. Launches go to a recording handler of a test home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/gtk/gtk_shell.h"
#include "support/temp_dir.h"

namespace tw::gtk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(1);

testing::TempDir* home = nullptr;
std::filesystem::path launches_file() { return home->path() / "launches.txt"; }

std::string launches() {
  std::ifstream in(launches_file());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the loop until `done` or the bound; the recording handler is another process, so its output
// comes when it comes.
bool turn_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
  auto end = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs `call` once from inside the loop (the main thread) and once on another thread while the loop
// turns; answers how long each took. A call that waits for the loop it blocks would never return: the
// bound ends the test instead of hanging it.
// Ends the program when a call never comes back: a main thread waiting on itself cannot fail a test.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : thread_([this, what] {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
      std::fprintf(stderr, "gtk_services_tests: %s never returned: it waits on the loop it runs on\n", what);
      std::_Exit(1);
    }
  }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

template <class F>
std::pair<Clock::duration, Clock::duration> from_both_threads(F call) {
  Watchdog watchdog(::testing::UnitTest::GetInstance()->current_test_info()->name());
  Clock::duration on_main{}, on_pool{};
  bool main_done = false;
  post_to_main([&] {
    EXPECT_TRUE(on_main_thread());
    auto start = Clock::now();
    call();
    on_main = Clock::now() - start;
    main_done = true;
  });
  EXPECT_TRUE(turn_until([&] { return main_done; }, std::chrono::seconds(10))) << "the main-thread call hung";
  std::atomic<bool> pool_done{false};
  std::thread pool([&] {
    EXPECT_FALSE(on_main_thread());
    auto start = Clock::now();
    call();
    on_pool = Clock::now() - start;
    pool_done = true;
  });
  bool finished = turn_until([&] { return pool_done.load(); }, std::chrono::seconds(10));
  EXPECT_TRUE(finished) << "the pool-thread call hung";
  if (finished) pool.join();
  else pool.detach();
  return {on_main, on_pool};
}

// The desktop's file manager, played by the test on the same bus and the same loop: a file manager
// asked synchronously from the main thread could never answer.
struct FakeFileManager {
  GDBusConnection* bus = nullptr;
  guint object = 0;
  guint name = 0;
  bool owned = false;
  std::vector<std::string> shown;

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void start(GDBusConnection* connection) {
    bus = connection;
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                               this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    name = g_bus_own_name_on_connection(
        bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeFileManager*>(data)->owned = true; },
        nullptr, this, nullptr);
    ASSERT_TRUE(turn_until([this] { return owned; })) << "the fake file manager did not get its name";
  }

  void stop() {
    if (name) g_bus_unown_name(name);
    if (object) g_dbus_connection_unregister_object(bus, object);
    name = object = 0;
  }
};

class GtkServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove(launches_file()); }
  PlatformServices& services() { return *gtk_services(); }

  // The application's bus connection, as the program has it; none when the test runs without a bus.
  GDBusConnection* register_application() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    if (!shell().gtk_app) {
      shell().gtk_app = gtk_application_new("app.tarnwick.ServicesTest", G_APPLICATION_NON_UNIQUE);
      GError* error = nullptr;
      EXPECT_TRUE(g_application_register(G_APPLICATION(shell().gtk_app), nullptr, &error))
          << (error ? error->message : "");
      g_clear_error(&error);
    }
    return g_application_get_dbus_connection(G_APPLICATION(shell().gtk_app));
  }
};

TEST_F(GtkServicesTest, DialogsReturnOnceDismissedFromEitherThread) {
  int shown = 0;
  Clock::time_point dismissed;
  set_dialog_shown_hook([&](GtkNativeDialog* dialog) {
    ++shown;
    dismissed = Clock::now();
    gtk_native_dialog_hide(dialog);
  });
  FileDialogOptions options;
  options.title = "Open";
  options.start_folder = home->path();
  options.file_name = "name.txt";
  using Pick = std::optional<std::filesystem::path> (Dialogs::*)(const FileDialogOptions&);
  for (Pick pick : {&Dialogs::pick_file, &Dialogs::save_file, &Dialogs::pick_folder}) {
    int before = shown;
    Clock::duration after_dismissal[2];
    int round = 0;
    from_both_threads([&] {
      auto chosen = (services().dialogs->*pick)(options);
      after_dismissal[round++] = Clock::now() - dismissed;
      EXPECT_FALSE(chosen) << "dismissed is cancelled";
    });
    EXPECT_EQ(shown, before + 2);
    for (auto d : after_dismissal) EXPECT_LT(d, kLimit);
  }
  set_dialog_shown_hook(nullptr);
}

TEST_F(GtkServicesTest, ClipboardWritesFromEitherThread) {
  int round = 0;
  auto [on_main, on_pool] = from_both_threads([&] {
    EXPECT_TRUE(services().clipboard->write_text("copied " + std::to_string(++round)).ok());
  });
  EXPECT_LT(on_main, kLimit);
  EXPECT_LT(on_pool, kLimit);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "copied 2");
  g_free(text);
}

TEST_F(GtkServicesTest, OpenerLaunchesTheDefaultHandlerFromEitherThread) {
  int round = 0;
  std::filesystem::path folder = home->path() / "folder";
  std::filesystem::create_directories(folder);
  auto [on_main, on_pool] = from_both_threads([&] {
    std::string url = "https://example.test/link-" + std::to_string(++round);
    EXPECT_TRUE(services().opener->open_url(url).ok());
    EXPECT_TRUE(services().opener->open_path(folder).ok());
  });
  EXPECT_LT(on_main, kLimit);
  EXPECT_LT(on_pool, kLimit);
  EXPECT_TRUE(turn_until([] {
    std::string seen = launches();
    return seen.find("link-1") != std::string::npos && seen.find("link-2") != std::string::npos;
  })) << launches();
  EXPECT_NE(launches().find(folder.string()), std::string::npos) << launches();
}

// The file manager answers on the loop that asked it: the main-thread call returns before it answers,
// the pool-thread call waits for the answer while the loop keeps turning.
TEST_F(GtkServicesTest, RevealAsksTheFileManagerWithoutWaitingOnTheLoop) {
  GDBusConnection* bus = register_application();
  if (!bus) GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
  FakeFileManager manager;
  manager.start(bus);
  std::filesystem::path file = home->path() / "shown.txt";
  std::ofstream(file) << "x";
  bool main_round = true;
  auto [on_main, on_pool] = from_both_threads([&] {
    EXPECT_TRUE(services().opener->reveal(file).ok());
    if (main_round) {
      EXPECT_TRUE(manager.shown.empty()) << "the main thread did not wait for the file manager";
    } else {
      EXPECT_EQ(manager.shown.size(), 2u) << "the pool thread got the file manager's answer";
    }
    main_round = false;
  });
  EXPECT_LT(on_main, kLimit);
  EXPECT_LT(on_pool, kLimit);
  std::string uri = "file://" + file.string();
  EXPECT_EQ(manager.shown, (std::vector<std::string>{uri, uri}));

  // Without a file manager on the bus, the folder opens.
  manager.stop();
  auto [main_fallback, pool_fallback] = from_both_threads([&] { EXPECT_TRUE(services().opener->reveal(file).ok()); });
  EXPECT_LT(main_fallback, kLimit);
  EXPECT_LT(pool_fallback, kLimit);
  EXPECT_TRUE(turn_until([&] {
    std::string seen = launches();
    size_t first = seen.find(home->path().string());
    return first != std::string::npos && seen.find(home->path().string(), first + 1) != std::string::npos;
  })) << launches();
}

// What a dialog answers for an accepted choice: a remote location is no local path, and is refused
// later as "not a filesystem path" instead of being taken for a cancel.
TEST(ChooserAnswer, LocalPathOrTheUrlOrNothing) {
  struct Case {
    const char* local;
    const char* uri;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"/home/u/a.txt", "file:///home/u/a.txt", "/home/u/a.txt"},
      {nullptr, "sftp://host/a.txt", "sftp://host/a.txt"},
      {nullptr, "smb://share/a b.txt", "smb://share/a b.txt"},
      {"", "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    auto answer = chooser_answer(c.local, c.uri);
    EXPECT_EQ(answer, c.expected) << (c.uri ? c.uri : "(none)");
    if (answer && c.uri && !c.local) {
      EXPECT_FALSE(answer->is_absolute());
    }
  }
}

// A test home whose default handler of web links and folders writes its arguments to a file.
void make_recording_home(const std::filesystem::path& root) {
  auto data = root / "data", config = root / "config";
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(config);
  auto script = root / "record.sh";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << launches_file().string()
                        << "'; done\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::ofstream(data / "applications" / "recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/https;inode/directory;\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\ninode/directory=recorder.desktop\n";
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "", 1);
  setenv("GTK_USE_PORTAL", "0", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace
}  // namespace tw::gtk

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tw::testing::TempDir dir;
  tw::gtk::home = &dir;
  tw::gtk::make_recording_home(dir.path());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "gtk_services_tests: no display (run under xvfb-run)\n");
    return 1;
  }
  int status = RUN_ALL_TESTS();
  tw::gtk::home = nullptr;
  return status;
}
