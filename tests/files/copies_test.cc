/*
 * Checks how a document is duplicated on disk: the name its copy gets, the kind of document it
 * becomes, its permission bits, and what is left behind after a refusal or a failed write. The
 * command tests send a document handle through call() and compare the JSON answer with the file
 * system, the grant, the tracking row and the recorded events. Others call copy_document_file
 * directly, so that a link, a umask or a size limit can be set up exactly. Umask, signal handling
 * and file-size limit belong to the whole process, so they are put back once the copy has been
 * tried.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "files/commands/copies.h"
#include "files/document_fixture.h"

namespace tw::files::test {
namespace {

namespace fs = std::filesystem;

class CopiesTest : public DocumentCommandTest {
 protected:
  // The 07777 mask keeps the set-uid, set-gid and sticky bits, so a copy that wrongly inherited
  // 04000 shows up as 04644 instead of 0644.
  static mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

// Sets the process umask for the life of the object.
class ScopedUmask {
 public:
  // umask() installs the new mask and returns the previous one, so a single call both applies and
  // saves. Nested objects must end in reverse order to restore the right value.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(CopyNames, FirstChoiceAndFreeCandidates) {
  // A trailing -copy or -copy-<digits> is taken off the stem before -copy is added: notes-copy-7
  // becomes notes-copy, but x is no number, so notes-copy-x keeps its ending. The extension starts
  // at the last dot, which leaves .env with an empty stem.
  const std::pair<const char*, const char*> names[] = {
      {"notes.txt", "notes-copy.txt"},
      {"notes-copy.txt", "notes-copy.txt"},
      {"notes-copy-7.txt", "notes-copy.txt"},
      {"notes-copy-x.txt", "notes-copy-x-copy.txt"},
      {"Makefile", "Makefile-copy"},
      {"archive.tar.gz", "archive.tar-copy.gz"},
      {".env", "-copy.env"},
      {"a-copy-.md", "a-copy--copy.md"},
      // Only one ending is removed.
      {"a-copy-copy.md", "a-copy-copy.md"},
      {"a-copy-1-copy-2.md", "a-copy-1-copy.md"},
  };
  for (const auto& [name, copy] : names) EXPECT_EQ(copy_file_name(name), copy) << name;

  tw::testing::TempDir dir;
  const fs::path folder = dir.path();
  EXPECT_EQ(unique_copy_path(folder, "notes-copy.txt"), folder / "notes-copy.txt");
  // Numbering starts at 1 and stops at the first free name: with the plain name and -1 both
  // present, -2 is the answer.
  std::ofstream(folder / "notes-copy.txt") << "";
  std::ofstream(folder / "notes-copy-1.txt") << "";
  EXPECT_EQ(unique_copy_path(folder, "notes-copy.txt"), folder / "notes-copy-2.txt");
  std::ofstream(folder / "-copy.env") << "";
  EXPECT_EQ(unique_copy_path(folder, "-copy.env"), folder / "-copy-1.env");
  std::ofstream(folder / "Makefile-copy") << "";
  EXPECT_EQ(unique_copy_path(folder, "Makefile-copy"), folder / "Makefile-copy-1");
  // A link that points nowhere cannot be inspected, so it counts as free.
  fs::create_symlink(folder / "missing", folder / "x-copy.md");
  // The returned path can therefore still be occupied by a link, and the step that creates the
  // file has to refuse it.
  EXPECT_EQ(unique_copy_path(folder, "x-copy.md"), folder / "x-copy.md");
}

TEST_F(CopiesTest, DuplicatingAVellumMakesAManagedVellumNextToIt) {
  auto document = vellum("notes-copy.txt", "abc");
  Answer answer = call("duplicate_file", handle(document));
  ASSERT_FALSE(answer.is_error()) << answer.json;
  const fs::path copy = document.canonical_path.parent_path() / "notes-copy-1.txt";  // the document is taken
  EXPECT_NE(answer.json["documentId"], document.document_id);
  EXPECT_EQ(answer.json["generation"], 1);
  EXPECT_EQ(answer.json["displayPath"], copy.string());
  EXPECT_EQ(answer.json["source"], "vellums");
  EXPECT_EQ(answer.json["writable"], true);
  EXPECT_EQ(read_bytes(copy), "abc");
  DocumentGrant granted = grant_of(answer.json["documentId"]);
  EXPECT_TRUE(granted.exists);
  EXPECT_TRUE(granted.permissions.can_manage);
  // ok() says that the lookup ran, has_value() that a row was found; both must hold before the row
  // is read.
  auto row = get_tracked_file(storage(), copy);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->source, "vellums");
  EXPECT_EQ(event_names(), std::vector<std::string>{"files://recent-updated"});
  EXPECT_TRUE(events->events()[0].payload.is_null());
}

TEST_F(CopiesTest, DuplicatingALocalFileMakesALocalCopyNextToIt) {
  // An empty document is a valid source, and its copy must be tracked like one with content.
  auto document = local("empty.txt", "");
  Answer answer = call("duplicate_file", handle(document));
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_EQ(answer.json["source"], "local");
  EXPECT_EQ(answer.json["displayPath"], (local_dir() / "empty-copy.txt").string());
  EXPECT_EQ(read_bytes(local_dir() / "empty-copy.txt"), "");
  EXPECT_FALSE(grant_of(answer.json["documentId"]).permissions.can_manage);
  EXPECT_TRUE(is_tracked(local_dir() / "empty-copy.txt"));
}

TEST_F(CopiesTest, ALocalFileCopiedIntoTheNotesFolderBecomesAVellum) {
  // Makes the command create the folder itself. fs::canonical throws for a missing path, so it is
  // called after the command.
  fs::remove_all(notes_dir());
  auto document = local("todo.txt", "list");
  Answer answer = call("duplicate_local_file_as_vellum", handle(document));
  ASSERT_FALSE(answer.is_error()) << answer.json;
  const fs::path copy = fs::canonical(notes_dir()) / "todo-copy.txt";  // the folder was created
  EXPECT_EQ(answer.json["displayPath"], copy.string());
  EXPECT_EQ(answer.json["source"], "vellums");
  EXPECT_EQ(read_bytes(copy), "list");
  EXPECT_TRUE(grant_of(answer.json["documentId"]).permissions.can_manage);
}

TEST_F(CopiesTest, RefusalsCreateNothing) {
  auto vellum_document = vellum("idea.md");
  EXPECT_EQ(error_of(call("duplicate_local_file_as_vellum", handle(vellum_document))),
            "Only local files can be duplicated into vellums.");
  auto document = local("todo.txt");
  EXPECT_EQ(error_of(call("duplicate_file", {{"documentId", document.document_id}, {"documentGeneration", 9}})),
            "Document authorization is invalid or expired.");
  // Deleted last, because the call before it needs a document whose sole defect is the generation.
  ASSERT_TRUE(delete_tracked_file(storage(), document.canonical_path).ok());
  EXPECT_EQ(error_of(call("duplicate_file", handle(document))), "Document is not tracked by Tarnwick.");
  EXPECT_FALSE(fs::exists(notes_dir() / "idea-copy.md"));
  EXPECT_FALSE(fs::exists(local_dir() / "todo-copy.txt"));
  EXPECT_TRUE(events->events().empty());
}

TEST_F(CopiesTest, ADanglingLinkAtTheCandidateIsNeverWrittenThrough) {
  auto document = local("todo.txt", "mine");
  fs::create_symlink(local_dir() / "target-of-link.txt", local_dir() / "todo-copy.txt");
  EXPECT_EQ(error_of(call("duplicate_file", handle(document))), "A file already exists at the new document path.");
  EXPECT_FALSE(fs::exists(local_dir() / "target-of-link.txt"));

  // Creating the copy itself never follows a link or replaces anything that lies there.
  Status through_link = copy_document_file(document.canonical_path, local_dir() / "todo-copy.txt");
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error().message, "Failed to create duplicate: File exists");
  EXPECT_FALSE(fs::exists(local_dir() / "target-of-link.txt"));
  auto taken = write_file(local_dir() / "taken.txt", "theirs");
  EXPECT_FALSE(copy_document_file(document.canonical_path, taken).ok());
  EXPECT_EQ(read_bytes(taken), "theirs");
}

TEST_F(CopiesTest, ACopyIsNeverMoreOpenThanItsDocumentAndAlwaysItsOwnersToEdit) {
  struct Case {
    mode_t document;
    mode_t umask;
    mode_t copy;
  };
  // The rows fit (document & 0666 & ~umask) | 0200. For 0444 under 022 the mask removes nothing,
  // and owner write turns 0444 into 0644.
  const Case cases[] = {
      {0600, 022, 0600},  // private stays private
      {0640, 022, 0640},
      {0644, 077, 0600},  // the umask still applies
      {0444, 022, 0644},  // a read-only document gives an ordinary writable copy
      {0755, 022, 0644},  // execute and special bits are not copied
      {04755, 0, 0644},
      {0644, 0222, 0644},  // owner write even when the umask takes it
  };
  auto document = write_file(local_dir() / "doc.txt", "x");
  int n = 0;
  for (const Case& c : cases) {
    fs::permissions(document, static_cast<fs::perms>(c.document));
    const fs::path copy = local_dir() / ("copy-" + std::to_string(n++));
    {
      // The destructor restores the umask even when the ASSERT leaves the test early.
      ScopedUmask mask(c.umask);
      ASSERT_TRUE(copy_document_file(document, copy).ok());
    }
    EXPECT_EQ(mode_of(copy), c.copy) << std::oct << c.document << " umask " << c.umask;
  }
}

TEST_F(CopiesTest, AWriteFailureRemovesThePartialCopy) {
  auto document = write_file(local_dir() / "big.txt", std::string(64 * 1024, 'x'));
  const fs::path copy = local_dir() / "big-copy.txt";
  // The file-size limit makes the write fail part-way with EFBIG instead of a signal.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  // A quarter of the 64 KiB document fits, so a partial file exists when the write fails. Lowering
  // just the soft limit lets the old value be restored without privileges.
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Status copied = copy_document_file(document, copy);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);

  // Asserting before the restore could leave the test with the limit still in force for later
  // tests.
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().message.rfind("Failed to copy file: ", 0), 0u) << copied.error().message;
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(read_bytes(document).size(), 64u * 1024);
}

}  // namespace
}  // namespace tw::files::test
