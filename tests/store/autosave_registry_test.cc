/*
 * Exercises the registry by itself, without commands, files or a database: the paths are plain
 * names and time moves only by the manual clock. An entry is inserted for a window label, changes
 * raise its edit generation, a request is opened by try_begin_save, and mark_saved, mark_failed or
 * record_failure report how it went. The cases follow which of these steps may lower a generation,
 * clear a failure or close a request.
 */
#include "store/autosave_registry.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using files::LineEnding;
using files::TextEncoding;

class AutosaveRegistryTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so clock has to stay above
  // registry.
  AutosaveRegistryTest() : registry(clock) {}

  // The format differs in both parts from the fallback of lf and utf-8, so a test can tell whether
  // an answer came from the entry.
  void insert_vellum(const std::string& label, DocumentSource source = DocumentSource::kVellums) {
    registry.insert_entry(label, "/notes/a.md", source, "markdown", "id-1", 3, LineEnding::kCrlf,
                          TextEncoding::kUtf16Le);
  }
  AutosaveEntry entry(const std::string& label = "main") { return registry.entry_copy(label).value(); }

  std::shared_ptr<ManualAutosaveClock> clock = std::make_shared<ManualAutosaveClock>();
  AutosaveRegistry registry;
};

TEST_F(AutosaveRegistryTest, FormatIsTheEntrysOrLfUtf8WithoutOne) {
  EXPECT_EQ(registry.format("main"), std::pair(LineEnding::kLf, TextEncoding::kUtf8));
  EXPECT_FALSE(registry.eol_is_crlf("main"));
  insert_vellum("main");
  EXPECT_EQ(registry.format("main"), std::pair(LineEnding::kCrlf, TextEncoding::kUtf16Le));
  EXPECT_TRUE(registry.eol_is_crlf("main"));
  EXPECT_FALSE(registry.eol_is_crlf("other"));
}

TEST_F(AutosaveRegistryTest, InsertReplacesTheEarlierEntryWhateverItsState) {
  insert_vellum("main");
  registry.note_change("main", 9);
  ASSERT_TRUE(registry.try_begin_save("main"));
  // By now the entry has an edit, a request, a failure and, after the next line, CSV mode; none of
  // these may reach the new document.
  registry.record_failure("main", 9, "disk full");
  registry.set_csv_mode("main", true);
  registry.insert_entry("main", "/notes/b.txt", DocumentSource::kLocal, "auto", "id-2", 1, LineEnding::kLf,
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
  // The request sequence starts over as well, so request ids are distinct within one entry but not
  // across a replacement.
  EXPECT_EQ(e.request_sequence, 1u);
  // One check for many fields: it passes only if all of them are unset or false.
  EXPECT_FALSE(e.request_id || e.request_sent_at || e.last_change_at || e.last_save_at || e.failed_generation ||
               e.failure_message || e.saving || e.csv_mode);
}

TEST_F(AutosaveRegistryTest, FailureMarkerIsClearedOnlyByANewerEditOrACoveringSave) {
  struct Case {
    const char* what;
    void (*act)(AutosaveRegistry&);
    bool cleared;
  };
  // The marker stands at generation 5. A change clears it from 6 upwards and a save from 5
  // upwards, while a save of 4 leaves the failed text unsaved. Opening or closing a request says
  // nothing about the text and leaves the marker alone.
  const Case cases[] = {
      {"change to 6", [](AutosaveRegistry& r) { r.note_change("main", 6); }, true},
      {"change to 5 again", [](AutosaveRegistry& r) { r.note_change("main", 5); }, false},
      {"save of 5", [](AutosaveRegistry& r) { r.mark_saved("main", 5); }, true},
      {"save of 7", [](AutosaveRegistry& r) { r.mark_saved("main", 7); }, true},
      {"save of 4", [](AutosaveRegistry& r) { r.mark_saved("main", 4); }, false},
      {"request closed", [](AutosaveRegistry& r) { r.mark_failed("main"); }, false},
      {"request opened", [](AutosaveRegistry& r) { (void)r.try_begin_save("main"); }, false},
  };
  for (const Case& c : cases) {
    // Inserting again gives each row a new entry, so nothing carries over from the row before.
    insert_vellum("main");
    registry.note_change("main", 5);
    registry.record_failure("main", 5, "disk full");
    c.act(registry);
    EXPECT_EQ(!entry().failed_generation && !entry().failure_message, c.cleared) << c.what;
  }
}

TEST_F(AutosaveRegistryTest, GenerationsNeverFallButTimesAndRequestsStillMove) {
  insert_vellum("main");
  registry.note_change("main", 8);
  auto first_change = entry().last_change_at;
  clock->advance(std::chrono::milliseconds(10));
  registry.note_change("main", 3);
  EXPECT_EQ(entry().edit_generation, 8u);
  EXPECT_GT(entry().last_change_at, first_change);  // a stale report still restarts the idle wait

  // Saved and edited generation are now both 8, which makes the entry clean.
  registry.mark_saved("main", 8);
  auto begun = registry.try_begin_save("main");
  EXPECT_FALSE(begun) << "a clean entry opens no request";
  registry.note_change("main", 9);
  begun = registry.try_begin_save("main");
  ASSERT_TRUE(begun);
  EXPECT_EQ(begun->request_id, 1u);
  EXPECT_TRUE(registry.is_current_request("main", 1));
  clock->advance(std::chrono::milliseconds(10));
  // A save of an older generation does not lower the 8, but it still closes the request and stamps
  // the save time.
  registry.mark_saved("main", 2);
  AutosaveEntry e = entry();
  EXPECT_EQ(e.saved_generation, 8u);
  EXPECT_EQ(e.last_save_at, clock->now());
  EXPECT_FALSE(e.request_id || e.request_sent_at || e.saving);
  EXPECT_FALSE(registry.is_current_request("main", 1));
  // The edit of generation 9 is still unsaved, so a second request can open.
  EXPECT_EQ(registry.try_begin_save("main")->request_id, 2u) << "ids of one entry never repeat";
}

TEST_F(AutosaveRegistryTest, TryBeginSaveSkipsLocalEntriesAndShownCsvTables) {
  insert_vellum("main", DocumentSource::kLocal);
  registry.note_change("main", 1);
  EXPECT_FALSE(registry.try_begin_save("main"));
  insert_vellum("main");
  registry.note_change("main", 1);
  registry.set_csv_mode("main", true);
  EXPECT_TRUE(registry.try_begin_save("main")) << "no table yet: the page's text is the document";
  // Closes the request just opened, so the shown table is what makes the next attempt fail.
  registry.mark_failed("main");
  registry.note_csv_table_shown("main");
  EXPECT_FALSE(registry.try_begin_save("main"));
  EXPECT_FALSE(registry.try_begin_save("nobody"));
}

TEST_F(AutosaveRegistryTest, RenameAndDeleteFollowOnlyTheBoundDocument) {
  insert_vellum("main");
  // Generation 9 under a foreign id must leave the entry at 3. A window that has moved on to
  // another document is thus not bound to the renamed file.
  registry.follow_rename("main", "id-other", "/notes/x.md", 9);
  EXPECT_EQ(entry().document_generation, 3u);
  registry.follow_rename("main", "id-1", "/notes/b.md", 4);
  EXPECT_EQ(entry().document_path, std::filesystem::path("/notes/b.md"));
  EXPECT_EQ(entry().document_generation, 4u);
  registry.remove_entry_for_document("main", "id-other");
  EXPECT_TRUE(registry.snapshot("main"));
  registry.remove_entry_for_document("main", "id-1");
  EXPECT_FALSE(registry.snapshot("main"));
}

}  // namespace
}  // namespace tw
