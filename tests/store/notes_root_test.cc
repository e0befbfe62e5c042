/*
 * Checks how the notes folder setting is resolved, validated, created and used to sort documents
 * into kVellums and kLocal, with real folders and links on disk. Apart from the default case, a
 * test stores the setting first, because the functions under test receive `storage` and not the
 * folder. Refusals are told apart by their message text, so rewording a message breaks these
 * tests.
 */
#include "store/notes_root.h"

#include "store_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class NotesRootTest : public testing::StoreTest {};

TEST_F(NotesRootTest, DefaultIsTarnwickInTheDocumentsFolder) {
  auto root = effective_notes_root(storage);
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_FALSE(root->configured);
  EXPECT_TRUE(root->path.is_absolute());
  EXPECT_EQ(root->path.filename(), "Tarnwick");
}

TEST_F(NotesRootTest, ConfiguredFolderIsTakenAsStored) {
  // Path equality compares components, so both the `.` and the empty last component must survive;
  // a normalised `notes` would not compare equal.
  set_notes_root(at("notes").string() + "/./");
  auto root = effective_notes_root(storage);
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(root->configured);
  EXPECT_EQ(root->path, at("notes").string() + "/./");
}

TEST_F(NotesRootTest, RelativeSettingFailsEveryUseAndMakesFilesLocal) {
  set_notes_root("notes");
  const std::string message = "Configured notes root must be an absolute path.";
  EXPECT_EQ(effective_notes_root(storage).error().message, message);
  EXPECT_EQ(ensure_notes_root_dir(storage, true).error().message, message);
  // The file lies in a folder named like the setting, yet classification answers kLocal and does
  // not pass the setting's error on.
  auto file = write("notes/a.md");
  auto classified = classify_document_path(storage, file);
  ASSERT_TRUE(classified.ok());
  EXPECT_EQ(classified->source, DocumentSource::kLocal);
}

TEST_F(NotesRootTest, FolderRules) {
  write("plain-file");
  fs::create_directory(at("real"));
  fs::create_symlink(at("real"), at("link"));
  struct Case {
    std::string folder;
    bool create;
    std::string message;
  };
  const Case cases[] = {
      {at("plain-file"), true, "Notes root must be a non-symlink directory."},
      {at("link"), false, "Notes root must be a non-symlink directory."},
      {at("missing"), false, "Cannot inspect notes directory: No such file or directory"},
      {at("plain-file/sub"), true, "Failed to create notes directory: "},
      {"/", false, "Notes root cannot be a filesystem root."},
  };
  for (const auto& c : cases) {
    set_notes_root(c.folder);
    auto r = ensure_notes_root_dir(storage, c.create);
    ASSERT_FALSE(r.ok()) << c.folder;
    // Only the expected length is compared, because the creation failure goes on with a system
    // reason after its fixed prefix.
    EXPECT_EQ(r.error().message.substr(0, c.message.size()), c.message) << c.folder << ": " << r.error().message;
  }
  EXPECT_FALSE(fs::exists(at("missing")));  // inspecting never creates
}

TEST_F(NotesRootTest, HomeFolderItselfIsRefusedButItsSubfoldersAreNot) {
  fs::create_directories(at("home/Documents"));
  testing::ScopedEnv home("HOME", at("home").string());
  set_notes_root(at("home").string() + "/");
  EXPECT_EQ(ensure_notes_root_dir(storage, false).error().message, "Notes root cannot be the user profile directory.");
  // The same folder reached through a link is still the home folder.
  fs::create_symlink(at("home"), at("home-link"));
  // Resolved on disk, this is `home`: the link leads there, `Documents` goes down and `..` comes
  // back up. As text it does not match HOME, so comparing spellings would let it through.
  set_notes_root(at("home-link/Documents/.."));
  EXPECT_EQ(ensure_notes_root_dir(storage, false).error().message, "Notes root cannot be the user profile directory.");
  set_notes_root(at("home/Documents"));
  EXPECT_TRUE(ensure_notes_root_dir(storage, false).ok());
}

TEST_F(NotesRootTest, CreatesAMissingFolderWithItsParentsOnlyWhenAsked) {
  set_notes_root(at("deep/er/notes"));
  auto outside = write("elsewhere/a.md");
  // Classifying works while the notes folder is missing, and must not create it as a side effect.
  auto classified = classify_document_path(storage, outside);
  ASSERT_TRUE(classified.ok());
  EXPECT_EQ(classified->source, DocumentSource::kLocal);
  EXPECT_FALSE(fs::exists(at("deep")));

  auto created = ensure_notes_root_dir(storage, true);
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_EQ(*created, fs::canonical(at("deep/er/notes")));
  EXPECT_TRUE(fs::is_directory(*created));
}

TEST_F(NotesRootTest, ClassifiesByCanonicalContainment) {
  set_notes_root(at("notes"));
  auto vellum = write("notes/sub/a.md");
  // `notes-old` begins with the text `notes`, so a plain string prefix test would wrongly claim
  // this file.
  auto sibling = write("notes-old/a.md");
  fs::create_symlink(at("notes"), at("shortcut"));

  auto inside = classify_document_path(storage, at("shortcut/sub/a.md"));
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(inside->source, DocumentSource::kVellums);
  EXPECT_EQ(inside->canonical_path, fs::canonical(vellum));
  EXPECT_EQ(classify_document_path(storage, sibling)->source, DocumentSource::kLocal);
  EXPECT_EQ(classify_document_path(storage, at("notes/none.md")).error().message,
            "Cannot inspect document: No such file or directory");
}

}  // namespace
}  // namespace tw
