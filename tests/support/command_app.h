// A set-up application for command tests: a real database under a temporary data folder, a temporary
// home with a notes folder in it, recorded events and scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "csv/session_registry.h"
#include "platform/headless/headless.h"
#include "platform/services.h"
#include "store/app_data.h"
#include "store/autosave_registry.h"
#include "store/autosave_worker.h"
#include "store/document_registry.h"
#include "store/notes_root.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace tw::testing {

// The arguments that name a document: its id and generation.
inline Json document_handle(const AuthorizedDocument& document) {
  return Json{{"documentId", document.document_id}, {"documentGeneration", document.generation}};
}

// The setup the binary's runner source gives the tests: the whole app's (app_runner.cc), or the database
// with the objects that its subsystem's commands read.
Status setup_command_app(App& app);

// The objects of the app's setup that every document command builds on, and the autosave worker, which
// starts once the subsystem's own objects are registered.
inline void start_document_store(App& app) {
  app.manage(std::make_shared<DocumentRegistry>());
  app.manage(std::make_shared<CsvSessionRegistry>());
  app.manage(std::make_shared<AutosaveRegistry>());
  app.manage(std::make_shared<SaveCoordinator>(app.runtime()));
  start_autosave_worker(app);
}

class CommandAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(notes_dir());
    std::filesystem::create_directories(local_dir());
    app = make_headless_app(events);
    ASSERT_TRUE(setup_command_app(*app).ok());
    services.dialogs = &dialogs;
    app->set_services(&services);
    ASSERT_TRUE(persist_app_setting(storage(), "notes_root", notes_dir().string()).ok());
  }

  std::filesystem::path home_dir() const { return tmp.path() / "home"; }
  std::filesystem::path notes_dir() const { return home_dir() / "notes"; }
  std::filesystem::path local_dir() const { return tmp.path() / "local"; }

  const AppStorage& storage() const { return *app->state<AppStorage>(); }
  DocumentRegistry& registry() const { return *app->state<DocumentRegistry>(); }

  Answer call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    CallResult result = call_command(*app, command, std::move(args), window);
    EXPECT_TRUE(result.handled) << command;
    return result.answer;
  }

  static std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A grant of an existing file to the window, with the source the notes folder gives it.
  AuthorizedDocument grant(const std::filesystem::path& path, const std::string& window = "main") {
    auto classified = classify_document_path(storage(), path);
    EXPECT_TRUE(classified.ok()) << classified.error().message;
    auto granted = issue_document_grant(registry(), window, classified->canonical_path, classified->source,
                                        permissions_for_source(classified->source));
    EXPECT_TRUE(granted.ok()) << granted.error().message;
    return *granted;
  }

  // Event names in emission order.
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : events->events()) names.push_back(e.event);
    return names;
  }

  TempDir tmp;
  ScopedEnv xdg{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  ScopedEnv home{"HOME", home_dir().string()};
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  ScriptedDialogs dialogs;
  PlatformServices services;
  std::unique_ptr<App> app;
};

}  // namespace tw::testing
