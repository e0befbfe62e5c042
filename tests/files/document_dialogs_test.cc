/*
 * Drives the two document pickers with answers queued in the fake dialogs, then checks the JSON
 * reply, the registry's grant behind it and what each dialog was asked to show. Queued answers are
 * used up in order, one per dialog shown, and an empty queue acts as a cancel, so every test
 * queues before it calls. The documentId in a reply leads back to the grant through grant_of,
 * which exposes what the reply leaves out, such as can_manage and exists. Whether a file counts as
 * a vellum or as local depends on the notes_root setting at the time of the call.
 */
#include <gtest/gtest.h>

#include "files/commands/document_dialogs.h"
#include "files/document_fixture.h"

namespace tw::files::test {
namespace {

namespace fs = std::filesystem;

class DocumentDialogsTest : public DocumentCommandTest {
 protected:
  size_t grant_count() { return registry().grant_count(); }
};

TEST_F(DocumentDialogsTest, CancellingEitherDialogAnswersNullAndGrantsNothing) {
  // Nothing is queued, so both dialogs are cancelled. A cancel is a successful null answer, not an
  // error.
  for (const char* command : {"pick_document", "pick_save_document"}) {
    Answer answer = call(command);
    ASSERT_FALSE(answer.is_error()) << command << ": " << answer.json;
    EXPECT_TRUE(answer.json.is_null()) << command;
  }
  EXPECT_EQ(grant_count(), 0u);
  EXPECT_TRUE(events->events().empty());
}

TEST_F(DocumentDialogsTest, OpenDialogGrantsTheChosenFileWithItsSource) {
  auto in_notes = write_file(notes_dir() / "idea.md", "x");
  auto elsewhere = write_file(local_dir() / "todo.txt", "x");
  // The third answer repeats the first, so the last call below meets a file that the window
  // already holds a grant for.
  dialogs.answer_next(in_notes);
  dialogs.answer_next(elsewhere);
  dialogs.answer_next(in_notes);

  Answer vellum = call("pick_document");
  Answer local = call("pick_document");
  Answer again = call("pick_document");
  ASSERT_FALSE(vellum.is_error() || local.is_error() || again.is_error()) << vellum.json << local.json;
  // The id cannot be known beforehand, so the expected object borrows it from the answer, and only
  // the other fields are really tested here.
  EXPECT_EQ(vellum.json.dump(), Json({{"documentId", vellum.json["documentId"]},
                                      {"generation", 1},
                                      {"displayPath", in_notes.string()},
                                      {"fileName", "idea.md"},
                                      {"source", "vellums"},
                                      {"writable", true}})
                                    .dump());
  // Only the file inside the notes folder may be managed; the local one gets a grant without that
  // permission.
  EXPECT_TRUE(grant_of(vellum.json["documentId"]).permissions.can_manage);
  EXPECT_EQ(local.json["source"], "local");
  EXPECT_FALSE(grant_of(local.json["documentId"]).permissions.can_manage);
  EXPECT_EQ(again.json, vellum.json);  // the same file in the same window keeps its handle

  const auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner_window, "main");
  EXPECT_EQ(shown[0].title, "");
  // Both fields are optional, so this fails if either one was preset for an open dialog.
  EXPECT_FALSE(shown[0].start_folder || shown[0].file_name);
  EXPECT_FALSE(is_tracked(in_notes));  // recorded only when the page reads it
}

TEST_F(DocumentDialogsTest, OpenDialogWithoutANotesFolderMakesEveryFileLocal) {
  auto file = write_file(notes_dir() / "idea.md", "x");
  const fs::path missing = home_dir() / "not-yet";
  // The file stays in the old notes folder, but the setting now names a folder that does not
  // exist, so no path can count as lying inside it.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", missing.string()).ok());
  dialogs.answer_next(file);
  Answer answer = call("pick_document");
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_EQ(answer.json["source"], "local");
  // Opening must not create the configured folder as a side effect, unlike the save dialog for
  // untitled text.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(DocumentDialogsTest, ChoicesThatAreNoUsableFileAreRefused) {
  auto file = write_file(local_dir() / "real.txt", "x");
  fs::create_symlink(file, local_dir() / "link.txt");
  // This link has no target. A check that follows links, as fs::exists does, would report the path
  // as free, so the save case below passes only if the link itself is noticed.
  fs::create_symlink(local_dir() / "nowhere.txt", local_dir() / "dangling.txt");
  struct Case {
    const char* command;
    fs::path chosen;
    const char* message;
  };
  // The live link is refused with the same message by both commands, while the dangling one counts
  // as an occupied path when saving.
  const Case cases[] = {
      {"pick_document", local_dir() / "link.txt", "Document must be a regular, non-symlink file."},
      {"pick_document", "relative/name.txt", "Selected file is not a filesystem path: URL is not a valid path"},
      {"pick_save_document", local_dir() / "link.txt", "Document must be a regular, non-symlink file."},
      {"pick_save_document", local_dir() / "dangling.txt", "A file already exists at the new document path."},
  };
  for (const Case& c : cases) {
    dialogs.answer_next(c.chosen);
    EXPECT_EQ(error_of(call(c.command)), c.message) << c.command << " " << c.chosen;
  }
  EXPECT_EQ(grant_count(), 0u);
}

TEST_F(DocumentDialogsTest, SaveDialogForUntitledTextStartsInTheNotesFolderWithTheCleanedSuggestion) {
  // With the folder gone, the fs::canonical call below can succeed only if the command has created
  // it again; on a missing path it would throw.
  fs::remove_all(notes_dir());
  // An id with a null generation is treated as no current document, so the made-up id is not
  // looked up and refused. Cleaning turns the space into a hyphen and drops the question mark: "my
  // notes?.md" becomes "my-notes.md".
  Answer answer = call("pick_save_document", {{"currentDocumentId", "whatever"},
                                              {"currentDocumentGeneration", nullptr},
                                              {"suggestedName", "my notes?.md"}});
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_TRUE(answer.json.is_null());
  const auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Save As");
  EXPECT_EQ(shown[0].start_folder, fs::canonical(notes_dir()));  // created for the dialog
  EXPECT_EQ(shown[0].file_name, "my-notes.md");
}

TEST_F(DocumentDialogsTest, SaveDialogRefusesBeforeShowingAnything) {
  auto document = local("doc.txt");
  // The id is real and its grant is at generation 1, so the mismatch with 7 alone causes the
  // refusal.
  Json stale = {{"currentDocumentId", document.document_id}, {"currentDocumentGeneration", 7}};
  EXPECT_EQ(error_of(call("pick_save_document", stale)), "Document authorization is invalid or expired.");
  // Cleaning removes all three characters and leaves an empty name, which is an error rather than
  // a reason to fall back to a default name.
  EXPECT_EQ(error_of(call("pick_save_document", {{"suggestedName", "???"}})), "File name cannot be empty.");
  EXPECT_TRUE(call("pick_save_document", {{"suggestedName", 3}}).is_error());
  // All three calls failed on their arguments, so the user never chose a file in vain.
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DocumentDialogsTest, SaveDialogOfASavedDocumentStartsAtItsFileAndCanKeepItsHandle) {
  auto document = local("doc.txt");
  // Choosing the document's own file again must return the existing handle at the same generation,
  // not a second grant.
  dialogs.answer_next(document.canonical_path);
  Answer answer = call("pick_save_document", {{"currentDocumentId", document.document_id},
                                              {"currentDocumentGeneration", 1},
                                              {"suggestedName", "ignored.md"}});
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_EQ(answer.json["documentId"], document.document_id);
  EXPECT_EQ(answer.json["generation"], 1);
  const auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 1u);
  // The saved document's path decides both the folder and the name, so the suggested "ignored.md"
  // has no influence.
  EXPECT_EQ(shown[0].start_folder, local_dir());
  EXPECT_EQ(shown[0].file_name, "doc.txt");
}

TEST_F(DocumentDialogsTest, SaveDialogGrantsANewPathWithTheSourceOfItsFolder) {
  auto existing = write_file(local_dir() / "old.txt", "x");
  dialogs.answer_next(existing);
  dialogs.answer_next(notes_dir() / "new.md");
  dialogs.answer_next(local_dir() / "new.txt");
  Answer to_existing = call("pick_save_document");
  Answer new_vellum = call("pick_save_document");
  Answer new_local = call("pick_save_document");
  ASSERT_FALSE(to_existing.is_error() || new_vellum.is_error() || new_local.is_error());
  // An existing target is granted as existing; the two new paths below get grants with exists
  // false, because picking a path does not create the file.
  EXPECT_TRUE(grant_of(to_existing.json["documentId"]).exists);

  EXPECT_EQ(new_vellum.json["source"], "vellums");
  // The expected path joins the canonical folder and the name, because the file is not there yet
  // and could not be resolved as a whole.
  EXPECT_EQ(new_vellum.json["displayPath"], (fs::canonical(notes_dir()) / "new.md").string());
  DocumentGrant vellum_grant = grant_of(new_vellum.json["documentId"]);
  EXPECT_FALSE(vellum_grant.exists);
  EXPECT_TRUE(vellum_grant.permissions.can_manage);
  EXPECT_EQ(new_local.json["source"], "local");
  EXPECT_FALSE(grant_of(new_local.json["documentId"]).exists);
  EXPECT_FALSE(fs::exists(notes_dir() / "new.md"));  // the page's write creates it

  // A notes folder that fails its rules (here: the home folder itself) makes the new path local.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", home_dir().string()).ok());
  // Passing a saved document makes the dialog start at that file, so its starting folder does not
  // hang on the broken notes setting.
  auto current = grant(existing);
  // This path lies directly inside the configured folder, so a bare containment check would call
  // it a vellum; the folder must also pass the notes root rules.
  dialogs.answer_next(home_dir() / "other.md");
  Answer unresolved = call("pick_save_document", {{"currentDocumentId", current.document_id},
                                                  {"currentDocumentGeneration", current.generation}});
  ASSERT_FALSE(unresolved.is_error()) << unresolved.json;
  EXPECT_EQ(unresolved.json["source"], "local");
}

TEST(OptionalDescriptor, NullOrTheDescriptor) {
  EXPECT_EQ(serialize_optional_descriptor(std::nullopt), Json(nullptr));
  // The fields are positional: id, generation, display path, file name, source and writable.
  DocumentDescriptor descriptor{"id", 2, "/n/a.md", "a.md", DocumentSource::kVellums, true};
  EXPECT_EQ(serialize_optional_descriptor(descriptor), serialize_document_descriptor(descriptor));
}

}  // namespace
}  // namespace tw::files::test
