/*
 * Checks that saving and creating a text file is all or nothing: the new bytes go to a temporary
 * file beside the target, which is then moved into place. The tests look at the bytes, the mode
 * and owner, the error messages and whatever remains in the folder, both after success and after
 * refusal. Two states belong to the whole process and carry over between calls: the counter in the
 * temporary names, and the hook that runs just before an exclusive move. The last test kills a
 * writing child process again and again to see that the target stays whole.
 */
#include "files/atomic_write.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "files/bytes.h"
#include "files/stale_temp_files.h"
#include "files/temp_dir.h"

namespace tw::files {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type that st_mode
  // also holds.
  return st.st_mode & 07777;
}

mode_t current_umask() {
  // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
  // process: a file created in between would get wider permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Everything in the folder except the given names: leftovers of a write.
std::set<std::string> leftovers(const TempDir& dir, std::set<std::string> expected) {
  std::set<std::string> extra;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    // Reports unexpected names only; an expected file that is absent does not show here.
    if (!expected.count(name)) extra.insert(name);
  }
  return extra;
}

// Clears the exclusive-creation seam even when a test fails half-way.
struct HookGuard {
  explicit HookGuard(std::function<void()> hook) { set_before_exclusive_move_hook(std::move(hook)); }
  // The hooks in these tests refer to local variables, so one left in place would run in a later
  // test with references to objects that are gone.
  ~HookGuard() { set_before_exclusive_move_hook(nullptr); }
};

TEST(SaveTextFileAtomic, WritesTheFormatAndCreatesMissingFolders) {
  TempDir dir;
  std::string path = dir.file("a/b/notes.txt");
  ASSERT_TRUE(save_text_file_atomic(path, "one\ntwo\n", LineEnding::kCrlf, TextEncoding::kUtf16Le).ok());
  // Little-endian UTF-16 begins with FF FE and puts the low byte first, and each LF of the text
  // has become CR LF.
  EXPECT_EQ(read_file(path), test::bytes({0xFF, 0xFE, 'o', 0, 'n', 0, 'e', 0, '\r', 0, '\n', 0, 't', 0, 'w', 0, 'o', 0, '\r', 0, '\n', 0}));
  // A new file gets the usual mode: with a mask of 022 that is 0644, and not the narrower mode a
  // temporary file often has.
  EXPECT_EQ(mode_of(path), 0666 & ~current_umask());

  ASSERT_TRUE(save_text_file_atomic(path, "x\r\ny", LineEnding::kCrlf, TextEncoding::kUtf8).ok());
  // Every LF becomes CR LF whatever stands before it, so a CR already in the text stays and is
  // doubled. The text is expected to come with LF alone.
  EXPECT_EQ(read_file(path), "x\r\r\ny");
  EXPECT_TRUE(leftovers(dir, {"a"}).empty());
  EXPECT_EQ(std::filesystem::directory_iterator(dir.file("a/b"))->path().filename(), "notes.txt");
}

TEST(SaveTextFileAtomic, ReplacementKeepsTheTargetsMode) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  // The temporary file is a new file, so the mode must be carried over explicitly. Under a mask of
  // 022, for example, 0664 would otherwise turn into 0644.
  for (mode_t mode : {0600, 0640, 0664, 0755}) {
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(save_text_file_atomic(path, "new", LineEnding::kLf, TextEncoding::kUtf8).ok());
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_of(path), mode);
  }
}

TEST(SaveTextFileAtomic, ReplacementKeepsTheOwnerWherePermitted) {
  // The replacement is created by the running user, so its owner differs from the target's unless
  // it is changed, and changing it to another user takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
  ASSERT_TRUE(save_text_file_atomic(path, "new", LineEnding::kLf, TextEncoding::kUtf8).ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
}

TEST(SaveTextFileAtomic, ReadOnlyTargetIsRefusedEvenForRoot) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  // None of these modes has the owner's write bit. Root could write to such a file, and a rename
  // asks for rights on the folder and not on the file, so the refusal has to come from looking at
  // the mode.
  for (mode_t mode : {0444, 0400, 0044}) {
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    Status saved = save_text_file_atomic(path, "new", LineEnding::kLf, TextEncoding::kUtf8);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, "Failed to replace file: the file is read-only");
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(mode_of(path), mode);
    EXPECT_TRUE(leftovers(dir, {"notes.txt"}).empty());
    // Makes the file writable again, so that the next turn can fill it without root.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }
}

TEST(SaveTextFileAtomic, RefusalsLeaveTheTargetAsItWas) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  write_file(path, "old");
  // The bytes are the letter a with a macron, which Windows-1252 does not have. The conversion
  // fails before the target is touched.
  Status unmappable = save_text_file_atomic(path, "\xC4\x81", LineEnding::kLf, TextEncoding::kWindows1252);
  ASSERT_FALSE(unmappable.ok());
  EXPECT_EQ(unmappable.error().message, "Character '\xC4\x81' cannot be represented in Windows-1252. Nothing was saved.");
  EXPECT_EQ(read_file(path), "old");

  std::filesystem::create_directory(dir.file("folder"));
  // Opening a FIFO can wait for its other end, so such a target has to be recognised by its type
  // and not by trying to open it.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string& target : {dir.file("folder"), dir.file("fifo")}) {
    Status saved = save_text_file_atomic(target, "x", LineEnding::kLf, TextEncoding::kUtf8);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, "Save target exists and is not a regular file.");
  }
  // A bare file name has no folder part, and the temporary file needs a folder to be placed in.
  EXPECT_EQ(save_text_file_atomic("notes.txt", "x", LineEnding::kLf, TextEncoding::kUtf8).error().message,
            "Save path must have a parent directory.");
  EXPECT_TRUE(leftovers(dir, {"notes.txt", "folder", "fifo"}).empty());
}

TEST(TempFilePath, NamesTheTargetProcessAndCounter) {
  EXPECT_EQ(temp_file_path("/d/notes.txt", 7), "/d/.notes.txt." + std::to_string(::getpid()) + ".7.tmp");
  // A path that ends in a slash has no file name, so "file" takes its place.
  EXPECT_EQ(temp_file_path("/d/", 0), "/d/.file." + std::to_string(::getpid()) + ".0.tmp");
}

TEST(CreateTextFileExclusive, CreatesANewFileWithTheUmask) {
  TempDir dir;
  std::string path = dir.file("new/vellum.md");
  ASSERT_TRUE(create_text_file_exclusive(path, "a\n", LineEnding::kCrlf, TextEncoding::kUtf8Bom).ok());
  // The literal is split because the a that follows is a hex digit and would be read as part of
  // the last escape.
  EXPECT_EQ(read_file(path), "\xEF\xBB\xBF" "a\r\n");
  EXPECT_EQ(mode_of(path), 0666 & ~current_umask());
}

TEST(CreateTextFileExclusive, NeverReplacesAFile) {
  TempDir dir;
  write_file(dir.file("taken.txt"), "mine");
  // The link's target does not exist, so a check that follows links would find nothing. The name
  // is taken all the same, and a write through it would create "nowhere".
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  for (const std::string& path : {dir.file("taken.txt"), dir.file("dangling")}) {
    Status created = create_text_file_exclusive(path, "theirs", LineEnding::kLf, TextEncoding::kUtf8);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "A file already exists at the new document path.");
  }
  EXPECT_EQ(read_file(dir.file("taken.txt")), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
}

TEST(CreateTextFileExclusive, KeepsAFileThatAppearsBeforeTheMove) {
  TempDir dir;
  std::string path = dir.file("vellum.md");
  // Puts a file in place after the first look at the path and before the move, as another program
  // might. The message differs from the early refusal because here the move itself reports the
  // existing file.
  HookGuard hook([&] { write_file(path, "appeared"); });
  Status created = create_text_file_exclusive(path, "ours", LineEnding::kLf, TextEncoding::kUtf8);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message, "Failed to create document: File exists");
  EXPECT_EQ(read_file(path), "appeared");
  EXPECT_TRUE(leftovers(dir, {"vellum.md"}).empty());
}

TEST(CreateTextFileExclusive, BothMovesRefuseAnExistingTarget) {
  TempDir dir;
  // Both ways must behave alike, so each goes through the same steps: refused while the target
  // exists, then done once it is gone.
  for (auto move : {&move_file_no_replace, &link_then_unlink}) {
    write_file(dir.file("temp"), "new");
    write_file(dir.file("target"), "old");
    Status refused = move(dir.file("temp"), dir.file("target"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "File exists");
    EXPECT_EQ(read_file(dir.file("target")), "old");
    ASSERT_TRUE(std::filesystem::remove(dir.file("target")));
    // Works with the same temporary file, which shows that the refused move left it in place.
    ASSERT_TRUE(move(dir.file("temp"), dir.file("target")).ok());
    EXPECT_EQ(read_file(dir.file("target")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.file("temp")));
    std::filesystem::remove(dir.file("target"));
  }
}

// The temporary name the next write will try first, learnt from the exclusive creation's seam.
std::uint64_t next_temp_counter(const TempDir& dir) {
  // The hook runs while the temporary file still has its own name. From ".probe.<pid>.12.tmp" the
  // number after the prefix is read up to the next dot, and the write after it will try 13.
  const std::string prefix = ".probe." + std::to_string(::getpid()) + ".";
  std::string seen;
  {
    HookGuard hook([&] {
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) seen = name;
      }
    });
    EXPECT_TRUE(create_text_file_exclusive(dir.file("probe"), "", LineEnding::kLf, TextEncoding::kUtf8).ok());
  }
  // Removes the probe's final file, so that the folder is as before and the next probe can create
  // it again.
  std::filesystem::remove(dir.file("probe"));
  return std::stoull(seen.substr(prefix.size())) + 1;
}

TEST(SaveTextFileAtomic, SkipsLeftoverTemporaryNamesUpToTheLimit) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  std::uint64_t next = next_temp_counter(dir);
  // Occupies the very name the save will try first. It must move on to another number and leave
  // the file alone, since it did not create it.
  write_file(temp_file_path(path, next), "leftover");
  ASSERT_TRUE(save_text_file_atomic(path, "saved", LineEnding::kLf, TextEncoding::kUtf8).ok());
  EXPECT_EQ(read_file(path), "saved");
  EXPECT_EQ(read_file(temp_file_path(path, next)), "leftover");

  // The save above has used up numbers, so the next one is learnt anew.
  next = next_temp_counter(dir);
  // Fills as many names in a row as one save will try, so that every attempt meets an existing
  // file.
  for (int i = 0; i < kTempFileAttempts; ++i) write_file(temp_file_path(path, next + static_cast<std::uint64_t>(i)), "");
  Status saved = save_text_file_atomic(path, "again", LineEnding::kLf, TextEncoding::kUtf8);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "Failed to create temp file: could not allocate a unique temporary file");
  EXPECT_EQ(read_file(path), "saved");
}

// A writer killed at any moment leaves the old file or the new one, never a mixture or a stub.
TEST(SaveTextFileAtomic, SurvivesSigkillAtRandomMoments) {
  TempDir dir;
  std::string path = dir.file("notes.txt");
  // The versions differ in both letter and length, so a mixture of the two or a file cut short
  // equals neither.
  const std::string versions[2] = {std::string(96 * 1024, 'a') + "\n", std::string(160 * 1024, 'b') + "\n"};
  ASSERT_TRUE(save_text_file_atomic(path, versions[0], LineEnding::kLf, TextEncoding::kUtf8).ok());
  // The fixed seed repeats the same delays in every run; where in a save the kill lands still
  // depends on the machine.
  std::mt19937 random(20240611);
  int seen[2] = {0, 0};
  constexpr int kKills = 200;
  for (int kill = 0; kill < kKills; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // The child saves without end, starting with the b version and then alternating, so that
      // almost any moment falls inside a save. It leaves through _exit, which skips the exit
      // handlers copied from the parent.
      for (unsigned n = 1;; ++n) {
        if (!save_text_file_atomic(path, versions[n % 2], LineEnding::kCrlf, TextEncoding::kUtf8).ok()) ::_exit(1);
        if (n == 1) (void)!::write(ready[1], "s", 1);
      }
    }
    ::close(ready[1]);
    // Let the child finish one save, then kill it somewhere inside the following ones.
    char byte;
    // Waits for the child's first save. The parent has closed its own writing end, so a child that
    // ends early gives an end of file and a failed check here, not a wait without end.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(random));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that stopped through _exit after a failed save did not die from the signal, and its
    // round would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

    std::string content = read_file(path);
    // The child writes with CR LF, and the only LF in each version is its last character.
    std::string crlf_versions[2] = {versions[0].substr(0, versions[0].size() - 1) + "\r\n",
                                    versions[1].substr(0, versions[1].size() - 1) + "\r\n"};
    // The b version with a plain LF is not accepted, because no save writes it. The a version with
    // LF is the file from before the first child.
    bool whole = content == versions[0] || content == crlf_versions[0] || content == crlf_versions[1];
    ASSERT_TRUE(whole) << "kill " << kill << " left " << content.size() << " bytes";
    ++seen[content[0] == 'b' ? 1 : 0];
    // What the next start does: the killed writer's temporary file goes, nothing else.
    remove_stale_temp_files(dir.path());
    // With the name of the target taken out nothing may be left, so temporary files do not pile up
    // from one round to the next.
    ASSERT_EQ(leftovers(dir, {"notes.txt"}), std::set<std::string>{}) << "kill " << kill;
  }
  // Recorded and not checked, because how often each version is found depends on timing.
  RecordProperty("old_then_new", std::to_string(seen[0]) + "/" + std::to_string(seen[1]));
}

}  // namespace
}  // namespace tw::files
