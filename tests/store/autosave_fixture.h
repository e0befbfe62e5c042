// An application with the autosave objects on a manual clock, a notes folder of real files and a
// recording window service, for the autosave command tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "command/dispatcher.h"
#include "csv/parser.h"
#include "csv/session_registry.h"
#include "platform/headless/headless.h"
#include "platform/services.h"
#include "store/autosave_registry.h"
#include "store/autosave_worker.h"
#include "store/document_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "support/temp_dir.h"

namespace tw::testing {

// Remembers which windows were destroyed. Commands can run on another thread than the test that
// reads the list, hence the mutex.
class RecordingWindows : public Windows {
 public:
  void destroy(const std::string& window) override {
    std::lock_guard lock(mu_);
    destroyed_.push_back(window);
  }
  void focus(const std::string&) override {}
  // A window counts as existing until it is destroyed, even one whose name was never used before.
  bool exists(const std::string& window) const override {
    std::lock_guard lock(mu_);
    return std::find(destroyed_.begin(), destroyed_.end(), window) == destroyed_.end();
  }
  // Answers a copy, so the caller can go through it without holding the lock.
  std::vector<std::string> destroyed() const {
    std::lock_guard lock(mu_);
    return destroyed_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> destroyed_;
};

// The members are public because the case tables of some tests reach them through a reference to
// the fixture class, which protected access would not allow from a derived test.
class AutosaveTest : public ::testing::Test {
 public:
  void SetUp() override {
    notes = tmp.path() / "notes";
    std::filesystem::create_directories(notes);
    // Has to follow the creation, as canonical() fails for a path that does not exist. With links
    // resolved here, paths built from notes can be compared directly with the canonical paths in
    // grants, entries and events.
    notes = std::filesystem::canonical(notes);
    app = make_headless_app(events);
    storage = std::make_shared<AppStorage>(AppStorage{tmp.path() / kDatabaseFileName});
    auto conn = open_connection(storage->database_path);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    // The schema has to be there before the first setting is written into the database.
    ASSERT_TRUE(apply_schema(*conn).ok());
    ASSERT_TRUE(persist_app_setting(*storage, "notes_root", notes.string()).ok());
    app->manage(storage);
    app->manage(std::make_shared<DocumentRegistry>());
    app->manage(std::make_shared<CsvSessionRegistry>());
    // The registry shares the manual clock, so a test decides how much time passes between changes
    // and saves.
    app->manage(std::make_shared<AutosaveRegistry>(clock));
    app->manage(std::make_shared<SaveCoordinator>(app->runtime()));
    // The application receives plain pointers to these members. They are declared before app and
    // so outlive it, even when TearDown has not reset it.
    services.windows = &windows;
    app->set_services(&services);
  }

  // The worker is woken only after the application is gone. Waking it earlier would let it find
  // the application alive and go back to sleep on a clock that nobody advances any more.
  void TearDown() override {
    storage.reset();
    app.reset();
    if (worker_started) clock->advance(std::chrono::milliseconds(500));  // lets the worker see the end
  }

  void start_worker() {
    start_autosave_worker(*app);
    worker_started = true;
    // Without this wait the first advance could come before the worker has gone to sleep on the
    // clock.
    ASSERT_TRUE(clock->wait_for_thread_asleep());
  }
  void advance_ms(int ms) { clock->advance(std::chrono::milliseconds(ms)); }

  // The references from these three accessors belong to objects managed by the application and
  // must not be kept beyond TearDown.
  AutosaveRegistry& registry() { return *app->state<AutosaveRegistry>(); }
  DocumentRegistry& documents() { return *app->state<DocumentRegistry>(); }
  SaveCoordinator& saves() { return *app->state<SaveCoordinator>(); }

  // Fails the test when no handler takes the command, which a misspelt name would cause. An error
  // answer is passed on, since many tests expect one.
  Answer call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    auto result = call_command(*app, command, std::move(args), window);
    EXPECT_TRUE(result.handled) << command;
    return result.answer;
  }
  // Starts a command without waiting for its answer.
  AnswerSlot start(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    AnswerSlot slot;
    // True says only that the command was taken up; its result comes from waiting on the slot.
    EXPECT_TRUE(dispatch_command(*app, make_request(command, std::move(args), slot, window)));
    return slot;
  }

  // A vellum file in the notes folder, granted to the window.
  AuthorizedDocument vellum(const std::string& name, const std::string& text = "old",
                            const std::string& window = "main") {
    // The stream is a temporary, so the file is written and closed before the grant is issued for
    // it.
    std::ofstream(notes / name) << text;
    auto grant = issue_document_grant(documents(), window, notes / name, DocumentSource::kVellums,
                                      permissions_for_source(DocumentSource::kVellums));
    EXPECT_TRUE(grant.ok()) << grant.error().message;
    return *grant;
  }
  // Activates the document for the window and reports edits up to `generation`.
  void open_and_edit(const AuthorizedDocument& doc, std::uint64_t generation, const std::string& window = "main") {
    auto answer = call("autosave_activate_document",
                       {{"documentId", doc.document_id}, {"documentGeneration", doc.generation},
                        {"languageHint", "auto"}},
                       window);
    ASSERT_FALSE(answer.is_error()) << answer.json;
    // Generation 0 reports no change and leaves a clean entry.
    if (generation) {
      ASSERT_FALSE(call("autosave_notify_changed", {{"generation", generation}}, window).is_error());
    }
  }
  void open_untitled(const std::string& window = "main") {
    ASSERT_FALSE(call("autosave_activate_untitled", {{"languageHint", "auto"}, {"eol", "lf"}, {"encoding", "utf-8"}},
                      window)
                     .is_error());
  }
  // Opens a content request as the worker would.
  std::uint64_t request() {
    // Needs an entry with unsaved edits. If no request opens the test fails and the answer is 0,
    // which is not an id of a real request, as those start at 1.
    auto begun = registry().try_begin_save("main");
    EXPECT_TRUE(begun);
    return begun ? begun->request_id : 0;
  }
  void edit(std::uint64_t generation, const std::string& window = "main") {
    ASSERT_FALSE(call("autosave_notify_changed", {{"generation", generation}}, window).is_error());
  }

  // Answers a copy, which does not follow later changes, and needs an entry to exist; ask
  // has_entry where there may be none.
  AutosaveEntry entry(const std::string& window = "main") { return registry().entry_copy(window).value(); }
  bool has_entry(const std::string& window = "main") { return registry().snapshot(window).has_value(); }

  std::vector<RecordingEvents::Emitted> events_named(const std::string& name) const {
    std::vector<RecordingEvents::Emitted> out;
    for (auto& e : events->events())
      if (e.event == name) out.push_back(e);
    return out;
  }
  // Ids of every "autosave://request-content" so far.
  std::vector<std::uint64_t> requested() const {
    std::vector<std::uint64_t> ids;
    for (auto& e : events_named(kRequestContentEvent)) ids.push_back(e.payload["requestId"].get<std::uint64_t>());
    return ids;
  }

  Answer submit(std::uint64_t request_id, std::uint64_t generation, const std::string& content,
                const std::string& window = "main") {
    return call("autosave_submit_content",
                {{"requestId", request_id}, {"generation", generation}, {"content", content}}, window);
  }

  // A parsed table whose text is `text`, as if its session had reached `version`.
  void set_csv_table(const std::string& window, std::uint64_t version, const std::string& text) {
    std::atomic<bool> cancel{false};
    auto parsed = csv::parse_csv_session(text, cancel, nullptr);
    ASSERT_TRUE(parsed.ok());
    auto session = std::move(parsed.value());
    // Both versions are set alike so that the session's cached text counts as the text of this
    // version and not of an older one.
    session->version = session->cached_text_version = version;
    ASSERT_TRUE(app->state<CsvSessionRegistry>()->store(window, std::move(session)));
  }

  static std::string read(const std::filesystem::path& path) {
    // Binary mode keeps line endings as they are on disk, which the CRLF checks depend on. A
    // missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> notes_files() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(notes)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so names are sorted before tests compare them or
    // take the first.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared first and so destroyed last, after the objects that work inside this folder.
  TempDir tmp;
  std::filesystem::path notes;
  std::shared_ptr<ManualAutosaveClock> clock = std::make_shared<ManualAutosaveClock>();
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  std::shared_ptr<AppStorage> storage;
  RecordingWindows windows;
  PlatformServices services;
  std::unique_ptr<App> app;
  bool worker_started = false;
};

}  // namespace tw::testing
