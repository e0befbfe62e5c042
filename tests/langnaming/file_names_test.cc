/*
 * Checks the two steps between a wanted name and a path to write to: cleaning the name, then
 * finding a number that is still free in the folder. Cleaning works on strings alone and is tested
 * by a table. The search depends on what lies on disk, so its tests create real files, folders and
 * links in a temporary folder and ask again after each change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "langnaming/file_names.h"
#include "support/temp_dir.h"

namespace tw::langnaming {
namespace {

namespace fs = std::filesystem;

TEST(SanitizeFileName, DropsWhatNoFileNameShouldHoldAndKeepsTheExtension) {
  struct Case {
    std::string name;
    std::string cleaned;
  };
  const Case cases[] = {
      {"a:b.txt", "a-b.txt"},
      {"  name.md  ", "name.md"},
      {".bashrc", ".bashrc"},
      {"???.txt", ""},
      {"", ""},
      {" \t ", ""},
      {"a  <b>  c.md", "a-b-c.md"},   // a run of drops becomes one hyphen
      {"?*report|.md", "report.md"},  // drops at either end leave nothing
      {"report.tar.gz", "report.tar.gz"},
      {"a/b\\c.md", "a-b-c.md"},
      {"a\x7f" "b\xC2\x85" "c\xE3\x80\x80" "d.txt", "a-b-c-d.txt"},  // DEL, a C1 control, ideographic space
      {"x.t?t", "x.t?t"},             // the extension is kept as it is
      {"name.", "name."},
      {"r\xC3\xA9sum\xC3\xA9.md", "r\xC3\xA9sum\xC3\xA9.md"},
      {"a-b_c!.md", "a-b_c!.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.name), c.cleaned) << c.name;
}

class UniqueFilePath : public ::testing::Test {
 protected:
  fs::path touch(const std::string& name) const {
    fs::path path = tmp.path() / name;
    // The temporary stream is closed at the end of this statement, so the file exists on disk
    // before the path is returned.
    std::ofstream(path) << "x";
    return path;
  }
  testing::TempDir tmp;
};

TEST_F(UniqueFilePath, TakenNamesGetTheFirstFreeNumberFromTwo) {
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md"), tmp.path() / "report.md");
  touch("report.md");
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md"), tmp.path() / "report-2.md");
  touch("report-2.md");
  // Leaves a gap at 3, which shows that the search takes the first free number and not the one
  // after the highest.
  touch("report-4.md");
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md"), tmp.path() / "report-3.md");

  touch("notes");
  EXPECT_EQ(unique_file_path(tmp.path(), "notes"), tmp.path() / "notes-2");
  touch(".bashrc");
  // The number goes before the last dot, even when that dot is the first character.
  EXPECT_EQ(unique_file_path(tmp.path(), ".bashrc"), tmp.path() / "-2.bashrc");
  touch("a.tar.gz");
  EXPECT_EQ(unique_file_path(tmp.path(), "a.tar.gz"), tmp.path() / "a.tar-2.gz");
  fs::create_directory(tmp.path() / "folder");
  EXPECT_EQ(unique_file_path(tmp.path(), "folder"), tmp.path() / "folder-2");
}

TEST_F(UniqueFilePath, TheCallersOwnPathCountsAsFree) {
  const fs::path own = touch("report.md");
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md", own), own);
  // The doubled separator spells the same path, so the caller's own file must be recognised by
  // path and not by its raw text.
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md", fs::path(tmp.path().string() + "//report.md")), own);
  const fs::path second = touch("report-2.md");
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md", second), second);
  // Differs from the taken name in case, so it does not count as the caller's own and the search
  // runs on past 2.
  EXPECT_EQ(unique_file_path(tmp.path(), "report.md", tmp.path() / "Report.md"), tmp.path() / "report-3.md");
}

TEST_F(UniqueFilePath, ADanglingLinkIsTaken) {
  // A check that follows links would find no target and call the name free, so the link itself has
  // to be looked at.
  fs::create_symlink(tmp.path() / "missing-target", tmp.path() / "draft.md");
  EXPECT_EQ(unique_file_path(tmp.path(), "draft.md"), tmp.path() / "draft-2.md");
}

TEST_F(UniqueFilePath, AnUnreadableStatusEndsTheSearchAtThatCandidate) {
  // The folder is a file: the status of anything "inside" it fails with ENOTDIR.
  const fs::path not_a_folder = touch("plain");
  EXPECT_EQ(unique_file_path(not_a_folder, "report.md"), not_a_folder / "report.md");

  // Numbered names grow until one is too long for the file system: that one is returned, not skipped.
  const std::string stem(250, 'x');
  touch(stem + ".md");
  // The stem has 250 characters, so "-2.md" to "-9.md" make 255, the usual limit for one name, and
  // "-10.md" makes 256.
  for (int n = 2; n <= 9; ++n) touch(stem + "-" + std::to_string(n) + ".md");
  EXPECT_EQ(unique_file_path(tmp.path(), stem + ".md"), tmp.path() / (stem + "-10.md"));
}

}  // namespace
}  // namespace tw::langnaming
