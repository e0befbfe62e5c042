/*
 * Pins down the path rules behind tracked files and documents. The key, display, containment and
 * difference tests work on path text alone and need no files. The snapshot tests add size and time
 * read from disk, and the document tests run the two validators against links, folders and pipes
 * in a temporary directory. A path has to be absolute and valid UTF-8 to get a key, and a snapshot
 * request fails with the same messages as a key request.
 */
#include "store/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file. The temporary stream is destroyed at the end of the statement,
// which flushes and closes it, so the next line already sees the full size. The parent folder must
// exist, as a failed open is not reported here.
void write_file(const fs::path& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Linux keeps letter case and treats "\" as a file-name character: neither the key nor the display path
// may fold or convert them, or two different files would share one row.
TEST(PathKey, NormalisesLexicallyAndKeepsCaseAndBackslashes) {
  struct Case {
    std::string path;
    std::string key;
  };
  // In `/a/./x/../b.txt` the `.` is dropped and `..` cancels `x`, leaving `/a/b.txt`. A `..` at
  // the root has nothing to cancel, so `/../..` ends as `/`. None of these files needs to exist,
  // since the work is done on the text.
  const Case cases[] = {
      {"/A/B.TXT", "/A/B.TXT"},
      {"/a/./x/../b.txt", "/a/b.txt"},
      {"/work/Notes/../Plan.TXT", "/work/Plan.TXT"},
      {"//srv//share/a.md", "/srv/share/a.md"},
      {"/a/b/", "/a/b"},
      {"/../..", "/"},
      {"/dir\\sub\\a.txt", "/dir\\sub\\a.txt"},
      {"/\xC3\x84.txt", "/\xC3\x84.txt"},
      // Names that only look like "." or "..", and the shapes that do need normalising at either end.
      {"/a/.../b", "/a/.../b"},
      {"/a/..b/.c", "/a/..b/.c"},
      {"/a/b/..", "/a"},
      {"/a/b/.", "/a/b"},
      {"/.", "/"},
      {"/", "/"},
      {"/a//", "/a"},
  };
  for (const auto& c : cases) {
    auto key = tracked_path_key(c.path);
    ASSERT_TRUE(key.ok()) << c.path << ": " << key.error().message;
    EXPECT_EQ(*key, c.key) << c.path;
  }
  // The two names differ only in the case of one non-ASCII letter, so folding beyond ASCII would
  // be caught here too.
  EXPECT_NE(*tracked_path_key("/\xC3\x84.txt"), *tracked_path_key("/\xC3\xA4.txt"));
  EXPECT_NE(*tracked_path_key("/x/Notes/a.md"), *tracked_path_key("/x/notes/a.md"));
}

TEST(PathKey, RefusesRelativeAndNonUtf8Paths) {
  // `C:\a.md` counts as relative because it has no leading slash; a drive letter means nothing on
  // Linux.
  for (const char* relative : {"", "notes/a.md", "./a.md", "C:\\a.md"})
    EXPECT_EQ(tracked_path_key(relative).error().message, "Tracked file path must be absolute.") << relative;
  // Two such names would share one lossy key.
  EXPECT_EQ(tracked_path_key("/tmp/bad\xFF.txt").error().message, "Tracked file path must be valid UTF-8.");
  // The `.` makes this path need normalising, so the UTF-8 rule is checked for untidy text as well
  // as for text that is already in key form.
  EXPECT_EQ(tracked_path_key("/tmp/./bad\xFF.txt").error().message, "Tracked file path must be valid UTF-8.");
  EXPECT_EQ(build_tracked_file("/tmp/bad\xFE.txt").error().message, "Tracked file path must be valid UTF-8.");
}

TEST(DisplayPath, IsThePathTextUnchanged) {
  struct Case {
    std::string path;
    std::string shown;
  };
  // The last case is the one exception to unchanged text: byte FF can't occur in UTF-8, so it is
  // shown as the replacement character EF BF BD. The result is for reading only and can't be used
  // to find that file again.
  const Case cases[] = {
      {"/x/y", "/x/y"},
      {"/Data/Notes/Plan.MD", "/Data/Notes/Plan.MD"},
      {"/a\\b.txt", "/a\\b.txt"},
      {"/bad\xFF.txt", "/bad\xEF\xBF\xBD.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(c.path), c.shown) << c.path;
}

TEST(PathIsWithin, ComparesWholeComponents) {
  struct Case {
    std::string path;
    std::string folder;
    bool inside;
  };
  // A folder counts as inside itself, with or without a trailing slash. `..` is resolved before
  // comparing, so `/x/notes/../other/a.md` becomes `/x/other/a.md` and falls outside, although its
  // text starts with the folder.
  const Case cases[] = {
      {"/x/notes-old/x.txt", "/x/notes", false},
      {"/x/notes/sub/x.txt", "/x/notes", true},
      {"/x/notes", "/x/notes", true},
      {"/x/notes/", "/x/notes", true},
      {"/x/notes/a.md", "/x/notes/", true},
      {"/x/Notes/a.md", "/x/notes", false},
      {"/x/notes/../other/a.md", "/x/notes", false},
      {"/x", "/x/notes", false},
      {"/anything/at/all", "/", true},
  };
  for (const auto& c : cases) {
    auto inside = path_is_within(c.path, c.folder);
    ASSERT_TRUE(inside.ok()) << inside.error().message;
    EXPECT_EQ(*inside, c.inside) << c.path << " in " << c.folder;
  }
  // Either argument being relative gives the same error, so the message does not tell which one
  // was wrong.
  EXPECT_EQ(path_is_within("a.md", "/x").error().message, "Tracked file path must be absolute.");
  EXPECT_EQ(path_is_within("/x/a.md", "x").error().message, "Tracked file path must be absolute.");
}

// A true result means only that the spellings differ, not that the paths name different files; the
// `/a/./b` case shows this.
TEST(PathsDiffer, IgnoresSeparatorRunsButNotCase) {
  EXPECT_FALSE(paths_differ("/a/b", "/a/b/"));
  EXPECT_FALSE(paths_differ("/a//b", "/a/b"));
  EXPECT_TRUE(paths_differ("/a/B", "/a/b"));
  EXPECT_TRUE(paths_differ("/a/b", "a/b"));
  EXPECT_TRUE(paths_differ("/a/./b", "/a/b"));  // compared as written, not normalised
}

TEST(TrackedFileSnapshot, NamesAndExtensions) {
  struct Case {
    std::string name;
    std::optional<std::string> extension;
  };
  // The extension follows the last dot and needs text on both sides of it. `.env` has nothing
  // before the dot and `trailing.` nothing after, so neither has one, while in `..hidden` the
  // first dot counts as the name. Letter case is kept, as in `MD`.
  const Case cases[] = {
      {".env", std::nullopt}, {"archive.tar.gz", "gz"}, {"README", std::nullopt},
      {"Notes.MD", "MD"},     {"trailing.", std::nullopt}, {"..hidden", "hidden"},
  };
  for (const auto& c : cases) {
    auto snap = build_tracked_file("/nowhere/" + c.name);
    ASSERT_TRUE(snap.ok());
    EXPECT_EQ(snap->file_name, c.name);
    EXPECT_EQ(snap->extension, c.extension) << c.name;
  }
  // The root has no last component, so the whole path stands in and the file name is never empty
  // here.
  EXPECT_EQ(build_tracked_file("/").value().file_name, "/");
  EXPECT_EQ(build_tracked_file("notes/a.md").error().message, "Tracked file path must be absolute.");
}

TEST(TrackedFileSnapshot, ReadsMetadataOfTheNormalisedPath) {
  testing::TempDir tmp;
  write_file(tmp.path() / "Plan.md", "hello");
  // `sub` is never created, so asking the system for the path as written would fail. Getting the
  // size of 5 bytes proves that the metadata is read through the normalised path.
  auto snap = build_tracked_file(tmp.path() / "sub" / ".." / "Plan.md");
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->path, (tmp.path() / "Plan.md").string());
  EXPECT_EQ(snap->path_key, (tmp.path() / "Plan.md").string());
  EXPECT_EQ(snap->size_bytes, 5);
  EXPECT_TRUE(snap->file_modified_disk_at.has_value());

  // A missing file still gets a snapshot, without size or time.
  auto missing = build_tracked_file(tmp.path() / "gone.md");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->size_bytes.has_value());
  EXPECT_FALSE(missing->file_modified_disk_at.has_value());

  // A last-write time before 1970 is stored as no time at all.
  write_file(tmp.path() / "old.txt");
  // The entries are access time and write time, in that order, both set to one day before the
  // epoch.
  struct timespec times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tmp.path() / "old.txt").c_str(), times, 0), 0);
  auto old = build_tracked_file(tmp.path() / "old.txt");
  // Only the time is dropped; the size from the same file is still recorded.
  EXPECT_EQ(old->size_bytes, 1);
  EXPECT_FALSE(old->file_modified_disk_at.has_value());
}

TEST(LanguageForFileName, UsesTheNameOnlyAndFallsBackToText) {
  // None of these files exists, so the answer can't depend on their content.
  EXPECT_EQ(language_for_file_name("/src/tool.py"), "python");
  EXPECT_EQ(language_for_file_name("/notes/plain.unknownext"), "text");
  EXPECT_EQ(language_for_file_name("/"), "text");
  // The `.py` ending does not help here: a name that is not valid UTF-8 falls back to text before
  // its extension counts.
  EXPECT_EQ(language_for_file_name("/src/bad\xFF.py"), "text");
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// may reuse names such as `via`.
class DocumentPathTest : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return tmp.path() / name; }
  testing::TempDir tmp;
};

TEST_F(DocumentPathTest, ExistingDocumentMustBeARegularFileNotALink) {
  write_file(at("a.md"));
  fs::create_directory(at("dir"));
  fs::create_symlink(at("a.md"), at("link.md"));
  // A pipe exists and is not a link, so only a check for a regular file refuses it. Opening it to
  // find out could block until a writer appears.
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);

  EXPECT_EQ(validate_existing_document_path("a.md").error().message, "Document path must be absolute.");
  EXPECT_EQ(validate_existing_document_path(at("none.md")).error().message,
            "Cannot inspect document: No such file or directory");
  for (const char* refused : {"dir", "link.md", "pipe"})
    EXPECT_EQ(validate_existing_document_path(at(refused)).error().message, "Document must be a regular, non-symlink file.")
        << refused;

  // A link higher up the path is followed: the canonical path names the real folder.
  fs::create_symlink(tmp.path(), at("via"));
  auto canonical = validate_existing_document_path(at("via") / "a.md");
  ASSERT_TRUE(canonical.ok()) << canonical.error().message;
  EXPECT_EQ(*canonical, fs::canonical(at("a.md")));
}

TEST_F(DocumentPathTest, NewDocumentPathNeedsAFreeNameInAFolder) {
  write_file(at("taken.md"));
  fs::create_symlink(at("nowhere.md"), at("dangling.md"));
  struct Case {
    fs::path path;
    std::string message;
  };
  // `sub` does not exist either, yet the complaint is about the file name: the name is checked
  // before the folder is resolved.
  const Case cases[] = {
      {"notes/new.md", "Document path must be absolute."},
      {"/", "Document path must include a file name."},
      {at("sub") / "..", "Document path must include a file name."},
      {at("missing") / "new.md", "Cannot resolve document directory: No such file or directory"},
      {at("taken.md") / "new.md", "Document parent must be a directory."},
      {at("taken.md"), "A file already exists at the new document path."},
      // A dangling link still occupies the name: writing there would follow it elsewhere.
      {at("dangling.md"), "A file already exists at the new document path."},
  };
  for (const auto& c : cases) {
    auto r = validate_new_document_path(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().message, c.message) << c.path;
  }

  fs::create_symlink(tmp.path(), at("via"));
  auto fresh = validate_new_document_path(at("via") / "new.md");
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  // Only the parent is made canonical, since `new.md` does not exist yet and could not be resolved
  // itself.
  EXPECT_EQ(*fresh, fs::canonical(tmp.path()) / "new.md");
}

}  // namespace
}  // namespace tw
