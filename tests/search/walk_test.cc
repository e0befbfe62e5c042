/*
 * Checks which files a walk of the notes folder lists, given hidden entries, ignore files, git
 * rules, links and odd names, and how local files are appended. Tests build a tree under a
 * temporary folder and mostly compare walked(), which gives sorted relative paths; those about
 * order, local files or cancelling call walk_search_root directly. The last test covers the lookup
 * of git's global ignore file.
 */
#include "search/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

namespace tw::search {
namespace {

namespace fs = std::filesystem;

class WalkTest : public ::testing::Test {
 protected:
  fs::path notes() const { return tmp.path() / "notes"; }
  // Creates missing parent folders too, so writing ".git/info/exclude" also makes the folder a
  // repository.
  void write(const fs::path& path, const std::string& content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
  void make_repository(const fs::path& dir) { fs::create_directories(dir / ".git"); }

  // The walked files relative to the notes folder, sorted (the walk keeps the system's listing order).
  std::vector<std::string> walked(WalkOptions options = {}) {
    std::atomic<bool> cancel{false};
    auto files = walk_search_root({notes(), {}}, cancel, options);
    EXPECT_TRUE(files.ok());
    std::vector<std::string> names;
    for (const auto& f : *files) names.push_back(f.lexically_relative(notes()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The notes folder lies one level below this one, which leaves room for ignore files above it.
  testing::TempDir tmp;
};

using Names = std::vector<std::string>;

TEST_F(WalkTest, HiddenEntriesAreSkippedAndNotEntered) {
  write(notes() / "a.txt");
  write(notes() / ".hidden.txt");
  write(notes() / ".git" / "config");
  write(notes() / ".cache" / "b.txt");
  EXPECT_EQ(walked(), (Names{"a.txt"}));
}

TEST_F(WalkTest, GitignoreCountsOnlyInsideARepository) {
  write(notes() / ".gitignore", "*.log\n");
  write(notes() / "a.log");
  write(notes() / "sub" / "b.log");
  write(notes() / "c.txt");
  // With no repository the "*.log" rule has no effect. The .gitignore itself is absent because it
  // is hidden.
  EXPECT_EQ(walked(), (Names{"a.log", "c.txt", "sub/b.log"}));
  make_repository(notes());
  EXPECT_EQ(walked(), (Names{"c.txt"}));
  fs::remove_all(notes() / ".git");
  // A ".jj" folder marks a repository just as ".git" does.
  write(notes() / ".jj" / "repo");
  EXPECT_EQ(walked(), (Names{"c.txt"}));
}

TEST_F(WalkTest, IgnoreFileHidesAFolderWithOrWithoutRepository) {
  // The trailing slash limits the rule to folders, at any depth: "src/build" goes, while the file
  // "build.txt" stays.
  write(notes() / ".ignore", "build/\n");
  write(notes() / "build" / "out.txt");
  write(notes() / "src" / "build" / "deep.txt");
  write(notes() / "build.txt");
  EXPECT_EQ(walked(), (Names{"build.txt"}));
  make_repository(notes());
  EXPECT_EQ(walked(), (Names{"build.txt"}));
}

TEST_F(WalkTest, DeeperRulesAndIgnoreFilesWin) {
  make_repository(notes());
  write(notes() / ".gitignore", "*.log\n*.md\n");
  write(notes() / "sub" / ".gitignore", "!keep.log\n");
  // Brings a.md back although the .gitignore beside it hides "*.md"; b.md stays hidden. In the
  // same way the deeper .gitignore brings back only keep.log.
  write(notes() / ".ignore", "!a.md\n");
  write(notes() / "sub" / "keep.log");
  write(notes() / "sub" / "drop.log");
  write(notes() / "a.md");
  write(notes() / "b.md");
  EXPECT_EQ(walked(), (Names{"a.md", "sub/keep.log"}));
}

TEST_F(WalkTest, ExcludeAndGlobalIgnoreApplyInsideRepositoriesOnly) {
  write(tmp.path() / "global-ignore", "*.tmp\n");
  WalkOptions options{tmp.path() / "global-ignore"};
  write(notes() / "a.tmp");
  write(notes() / "b.bak");
  write(notes() / "c.txt");
  write(notes() / ".git" / "info" / "exclude", "*.bak\n");  // no repository without the folder itself
  fs::remove_all(notes() / ".git");
  EXPECT_EQ(walked(options), (Names{"a.tmp", "b.bak", "c.txt"}));
  // This write creates ".git" again, so the exclude file and the global "*.tmp" rule start to
  // apply together.
  write(notes() / ".git" / "info" / "exclude", "*.bak\n");
  EXPECT_EQ(walked(options), (Names{"c.txt"}));
}

TEST_F(WalkTest, RulesAboveTheNotesFolderApply) {
  // A pattern with a slash inside is tied to the folder of its ignore file, so it names this one
  // path. No repository is needed.
  write(tmp.path() / ".ignore", "notes/secret.txt\n");
  write(notes() / "secret.txt");
  write(notes() / "open.txt");
  EXPECT_EQ(walked(), (Names{"open.txt"}));
}

TEST_F(WalkTest, GitRulesStopAtTheRepositoryTop) {
  // Unlike an .ignore file above the notes folder, this one is not used: the repository starts at
  // the notes folder, below it.
  write(tmp.path() / ".gitignore", "*.txt\n");
  make_repository(notes());
  write(notes() / "a.txt");
  EXPECT_EQ(walked(), (Names{"a.txt"}));
}

TEST_F(WalkTest, LinksSpecialFilesAndNonUtf8NamesAreNotListed) {
  write(notes() / "real.txt");
  write(tmp.path() / "outside" / "o.txt");
  fs::create_symlink(notes() / "real.txt", notes() / "link.txt");
  fs::create_directory_symlink(tmp.path() / "outside", notes() / "linked");
  // Opening a pipe for reading can block until a writer appears, so a search must not be handed
  // one.
  ASSERT_EQ(::mkfifo((notes() / "pipe").c_str(), 0600), 0);
  write(notes() / "bad\xFF.txt");
  // The file's own name is valid UTF-8; it is left out because of its folder.
  write(notes() / "bad\xFE" / "inside.txt");
  EXPECT_EQ(walked(), (Names{"real.txt"}));
}

TEST_F(WalkTest, LocalFilesFollowInOrderWithoutChecks) {
  write(notes() / "a.txt");
  std::atomic<bool> cancel{false};
  // The first path need not exist. The second is also found by the walk and is expected twice
  // below, so duplicates are not removed here.
  std::vector<fs::path> local{"/elsewhere/z.txt", notes() / "a.txt"};
  auto only_local = walk_search_root({std::nullopt, local}, cancel, {});
  ASSERT_TRUE(only_local.ok());
  EXPECT_EQ(*only_local, local);
  auto both = walk_search_root({notes(), local}, cancel, {});
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(*both, (std::vector<fs::path>{notes() / "a.txt", "/elsewhere/z.txt", notes() / "a.txt"}));
}

TEST_F(WalkTest, CancelledWalkAnswersNoList) {
  write(notes() / "a.txt");
  // The flag is set before the start, and even the local file, which needs no walk, is not
  // returned: the answer is an error and not a partial list.
  std::atomic<bool> cancel{true};
  auto files = walk_search_root({notes(), {"/x/y.txt"}}, cancel, {});
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message, "Search cancelled.");
}

TEST(GlobalGitIgnoreFile, ConfigSettingElseDefaultLocation) {
  testing::TempDir home;
  fs::path xdg = home.path() / "xdg";
  EXPECT_EQ(global_git_ignore_file(home.path(), ""), home.path() / ".config" / "git" / "ignore");
  EXPECT_EQ(global_git_ignore_file(home.path(), xdg.string()), xdg / "git" / "ignore");
  fs::create_directories(xdg / "git");
  // Only the setting in the core section counts. Section and key are matched without regard to
  // case, the quotes are dropped and "~/" becomes the given home folder.
  std::ofstream(xdg / "git" / "config") << "[user]\n  excludesfile = /wrong\n[Core]\n\tExcludesFile = \"~/xdg-ignore\"\n";
  EXPECT_EQ(global_git_ignore_file(home.path(), xdg.string()), home.path() / "xdg-ignore");
  // The file in the home folder wins over the one under xdg, which still exists.
  std::ofstream(home.path() / ".gitconfig") << "[core]\n  excludesfile = /etc/from-home\n";
  EXPECT_EQ(global_git_ignore_file(home.path(), xdg.string()), fs::path("/etc/from-home"));
}

}  // namespace
}  // namespace tw::search
