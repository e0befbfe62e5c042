#include "store/autosave_registry.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using files::LineEnding;
using files::TextEncoding;

class AutosaveRegistryTest : public ::testing::Test {
 protected:
  AutosaveRegistryTest() : registry(clock) {}

  void insert_vellum(const std::string& label, DocumentSource source = DocumentSource::kVellums) {
    insert_autosave_entry(registry, label, "/notes/a.md", source, "markdown", "id-1", 3, LineEnding::kCrlf,
                          TextEncoding::kUtf16Le);
  }
  AutosaveEntry entry(const std::string& label = "main") {
    std::lock_guard lock(registry.mu);
    return registry.entries.at(label);
  }

  std::shared_ptr<ManualAutosaveClock> clock = std::make_shared<ManualAutosaveClock>();
  AutosaveRegistry registry;
};

TEST_F(AutosaveRegistryTest, FormatIsTheEntrysOrLfUtf8WithoutOne) {
  EXPECT_EQ(autosave_entry_format(registry, "main"), std::pair(LineEnding::kLf, TextEncoding::kUtf8));
  EXPECT_FALSE(autosave_eol_is_crlf(registry, "main"));
  insert_vellum("main");
  EXPECT_EQ(autosave_entry_format(registry, "main"), std::pair(LineEnding::kCrlf, TextEncoding::kUtf16Le));
  EXPECT_TRUE(autosave_eol_is_crlf(registry, "main"));
  EXPECT_FALSE(autosave_eol_is_crlf(registry, "other"));
}

TEST_F(AutosaveRegistryTest, InsertReplacesTheEarlierEntryWhateverItsState) {
  insert_vellum("main");
  note_autosave_change(registry, "main", 9);
  ASSERT_TRUE(try_begin_save(registry, "main"));
  record_autosave_failure(registry, "main", 9, "disk full");
  {
    std::lock_guard lock(registry.mu);
    registry.entries["main"].csv_mode = true;
  }
  insert_autosave_entry(registry, "main", "/notes/b.txt", DocumentSource::kLocal, "auto", "id-2", 1, LineEnding::kLf,
                        TextEncoding::kWindows1252);
  AutosaveEntry e = entry();
  EXPECT_EQ(e.document_path, std::filesystem::path("/notes/b.txt"));
  EXPECT_EQ(e.document_id, "id-2");
  EXPECT_EQ(e.document_generation, 1u);
  EXPECT_EQ(e.source, DocumentSource::kLocal);
  EXPECT_EQ(e.language_hint, "auto");
  EXPECT_EQ(e.encoding, TextEncoding::kWindows1252);
  EXPECT_EQ(e.edit_generation, 0u);
  EXPECT_EQ(e.saved_generation, 0u);
  EXPECT_EQ(e.request_sequence, 1u);
  EXPECT_FALSE(e.request_id || e.request_sent_at || e.last_change_at || e.last_save_at || e.failed_generation ||
               e.failure_message || e.saving || e.csv_mode);
}

TEST_F(AutosaveRegistryTest, FailureMarkerIsClearedOnlyByANewerEditOrACoveringSave) {
  struct Case {
    const char* what;
    void (*act)(AutosaveRegistry&);
    bool cleared;
  };
  const Case cases[] = {
      {"change to 6", [](AutosaveRegistry& r) { note_autosave_change(r, "main", 6); }, true},
      {"change to 5 again", [](AutosaveRegistry& r) { note_autosave_change(r, "main", 5); }, false},
      {"save of 5", [](AutosaveRegistry& r) { mark_autosave_saved(r, "main", 5); }, true},
      {"save of 7", [](AutosaveRegistry& r) { mark_autosave_saved(r, "main", 7); }, true},
      {"save of 4", [](AutosaveRegistry& r) { mark_autosave_saved(r, "main", 4); }, false},
      {"request closed", [](AutosaveRegistry& r) { mark_autosave_failed(r, "main"); }, false},
      {"request opened", [](AutosaveRegistry& r) { (void)try_begin_save(r, "main"); }, false},
  };
  for (const Case& c : cases) {
    insert_vellum("main");
    note_autosave_change(registry, "main", 5);
    record_autosave_failure(registry, "main", 5, "disk full");
    c.act(registry);
    EXPECT_EQ(!entry().failed_generation && !entry().failure_message, c.cleared) << c.what;
  }
}

TEST_F(AutosaveRegistryTest, GenerationsNeverFallButTimesAndRequestsStillMove) {
  insert_vellum("main");
  note_autosave_change(registry, "main", 8);
  auto first_change = entry().last_change_at;
  clock->advance(std::chrono::milliseconds(10));
  note_autosave_change(registry, "main", 3);
  EXPECT_EQ(entry().edit_generation, 8u);
  EXPECT_GT(entry().last_change_at, first_change);  // a stale report still restarts the idle wait

  mark_autosave_saved(registry, "main", 8);
  auto begun = try_begin_save(registry, "main");
  EXPECT_FALSE(begun) << "a clean entry opens no request";
  note_autosave_change(registry, "main", 9);
  begun = try_begin_save(registry, "main");
  ASSERT_TRUE(begun);
  EXPECT_EQ(begun->request_id, 1u);
  EXPECT_TRUE(is_current_request(registry, "main", 1));
  clock->advance(std::chrono::milliseconds(10));
  mark_autosave_saved(registry, "main", 2);
  AutosaveEntry e = entry();
  EXPECT_EQ(e.saved_generation, 8u);
  EXPECT_EQ(e.last_save_at, clock->now());
  EXPECT_FALSE(e.request_id || e.request_sent_at || e.saving);
  EXPECT_FALSE(is_current_request(registry, "main", 1));
  EXPECT_EQ(try_begin_save(registry, "main")->request_id, 2u) << "ids of one entry never repeat";
}

TEST_F(AutosaveRegistryTest, TryBeginSaveSkipsLocalEntriesAndShownCsvTables) {
  insert_vellum("main", DocumentSource::kLocal);
  note_autosave_change(registry, "main", 1);
  EXPECT_FALSE(try_begin_save(registry, "main"));
  insert_vellum("main");
  note_autosave_change(registry, "main", 1);
  {
    std::lock_guard lock(registry.mu);
    registry.entries["main"].csv_mode = true;
  }
  EXPECT_TRUE(try_begin_save(registry, "main")) << "no table yet: the page's text is the document";
  mark_autosave_failed(registry, "main");
  {
    std::lock_guard lock(registry.mu);
    registry.entries["main"].had_csv_session = true;
  }
  EXPECT_FALSE(try_begin_save(registry, "main"));
  EXPECT_FALSE(try_begin_save(registry, "nobody"));
}

TEST_F(AutosaveRegistryTest, RenameAndDeleteFollowOnlyTheBoundDocument) {
  insert_vellum("main");
  rebind_renamed_autosave_entry(registry, "main", "id-other", "/notes/x.md", 9);
  EXPECT_EQ(entry().document_generation, 3u);
  rebind_renamed_autosave_entry(registry, "main", "id-1", "/notes/b.md", 4);
  EXPECT_EQ(entry().document_path, std::filesystem::path("/notes/b.md"));
  EXPECT_EQ(entry().document_generation, 4u);
  remove_autosave_entry_for_document(registry, "main", "id-other");
  EXPECT_TRUE(snapshot_autosave_entry(registry, "main"));
  remove_autosave_entry_for_document(registry, "main", "id-1");
  EXPECT_FALSE(snapshot_autosave_entry(registry, "main"));
}

}  // namespace
}  // namespace tw
