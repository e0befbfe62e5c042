// Command tests on documents: vellums in the notes folder and local files elsewhere, each tracked and
// granted to the window, and an opener that records what it was asked to show.
#pragma once

#include <string>

#include "platform/headless/headless.h"
#include "store/autosave_registry.h"
#include "store/save_coordinator.h"
#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw::files::test {

class DocumentCommandTest : public tw::testing::CommandAppTest {
 protected:
  void SetUp() override {
    CommandAppTest::SetUp();
    services.opener = &opener;
  }

  AutosaveRegistry& autosave() { return *app->state<AutosaveRegistry>(); }
  SaveCoordinator& coordinator() { return *app->state<SaveCoordinator>(); }

  // A file written, tracked with the source its folder gives it, and granted to the window.
  AuthorizedDocument tracked(const std::filesystem::path& path, const std::string& bytes = "text",
                             const std::string& window = "main") {
    write_file(path, bytes);
    auto document = grant(path, window);
    EXPECT_TRUE(upsert_tracked_file(storage(), path, document.source == DocumentSource::kLocal).ok());
    return document;
  }
  AuthorizedDocument vellum(const std::string& name, const std::string& bytes = "text") {
    return tracked(notes_dir() / name, bytes);
  }
  AuthorizedDocument local(const std::string& name, const std::string& bytes = "text") {
    return tracked(local_dir() / name, bytes);
  }

  static Json handle(const AuthorizedDocument& document) { return tw::testing::document_handle(document); }

  // The answer's error text, or "" when the command succeeded.
  static std::string error_of(const Answer& answer) {
    return answer.is_error() ? answer.json.get<std::string>() : std::string();
  }

  bool is_granted(const std::string& document_id) { return registry().grant_copy(document_id).has_value(); }
  DocumentGrant grant_of(const std::string& document_id) { return registry().grant_copy(document_id).value(); }

  bool is_tracked(const std::filesystem::path& path) {
    auto row = get_tracked_file(storage(), path);
    EXPECT_TRUE(row.ok());
    return row.ok() && row->has_value();
  }

  HeadlessServices::RecordingOpener opener;
};

}  // namespace tw::files::test
