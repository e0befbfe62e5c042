/*
 * Checks how leftover temporary files are tied to the process that wrote them and when they are
 * removed. The name carries the pid: ".notes.txt.4242.7.tmp" belongs to process 4242. The removal
 * tests fork real children, name files after their pids and compare what remains in the folder.
 * The last test calls only the save function, to show that saving starts the sweep by itself.
 */
#include "files/stale_temp_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/atomic_write.h"
#include "files/temp_dir.h"

namespace tw::files {
namespace {

using test::TempDir;
using test::write_file;

// A set, because directory_iterator gives entries in no fixed order. Folders and links are listed
// as well as files.
std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

// A child that has ended and been reaped: its pid names no process.
pid_t ended_pid() {
  pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output the child copied from the test program.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The pid and counter are read from the end of the name, so dots in the file's own name do no
// harm: ".my.notes.v2.md.17.3.tmp" gives 17. Counter 0 is accepted but pid 0 is not, and
// 99999999999 does not fit a 32-bit pid_t.
TEST(TempFileOwner, ReadsThePidOfTemporaryNamesOnly) {
  struct Case {
    const char* name;
    std::optional<pid_t> owner;
  } cases[] = {
      {".notes.txt.4242.7.tmp", 4242},
      {".a.1.0.tmp", 1},
      {".file.99.123456789.tmp", 99},
      {".my.notes.v2.md.17.3.tmp", 17},
      {"notes.txt.4242.7.tmp", std::nullopt},  // not hidden
      {"..4242.7.tmp", std::nullopt},          // no name
      {".notes.txt.4242.tmp", std::nullopt},   // no counter
      {".notes.txt.x4242.7.tmp", std::nullopt},
      {".notes.txt.4242.7.tmp.bak", std::nullopt},
      {".notes.txt.0.7.tmp", std::nullopt},
      {".notes.txt.99999999999.7.tmp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_file_owner(c.name), c.owner) << c.name;
}

TEST(RemoveStaleTempFiles, TakesOnlyFilesOfEndedProcesses) {
  TempDir dir;
  const pid_t ended = ended_pid();
  // A forked copy of this test is the same program, running: its writes are in progress.
  int hold[2];
  // The pipe keeps the live child running: its read blocks until the last write end closes. The
  // child therefore closes its own copy of hold[1] first, and the parent closes the other once the
  // checks are done.
  ASSERT_EQ(::pipe(hold), 0);
  pid_t live = ::fork();
  if (live == 0) {
    ::close(hold[1]);
    char byte;
    (void)!::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  // Ended but not reaped yet: a zombie holds no file open.
  pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  siginfo_t info{};
  // WNOWAIT waits for the child to end but leaves it unreaped, so it is still a zombie during the
  // sweep. The waitpid at the end of the test reaps it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);

  auto temp = [&](pid_t pid, int n) { return ".notes.txt." + std::to_string(pid) + "." + std::to_string(n) + ".tmp"; };
  for (const auto& name : {temp(ended, 0), temp(ended, 1), temp(zombie, 0), temp(::getpid(), 5), temp(live, 2),
                           std::string("notes.txt"), std::string(".notes.txt.tmp"), std::string(".notes.txt.abc.1.tmp")})
    write_file(dir.file(name), "x");
  std::filesystem::create_directory(dir.file(temp(ended, 9)));                   // a folder is never taken
  std::filesystem::create_symlink(dir.file("notes.txt"), dir.file(temp(ended, 8)));  // nor a link

  // Two files of the ended process and one of the zombie.
  EXPECT_EQ(remove_stale_temp_files(dir.path()), 3u);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{temp(::getpid(), 5), temp(live, 2), temp(ended, 8), temp(ended, 9),
                                                  "notes.txt", ".notes.txt.tmp", ".notes.txt.abc.1.tmp"}));
  ::close(hold[1]);
  int status = 0;
  ::waitpid(live, &status, 0);
  ::waitpid(zombie, &status, 0);
  ::close(hold[0]);
}

TEST(RemoveStaleTempFiles, TheFirstWriteIntoAFolderSweepsIt) {
  TempDir dir;
  // The leftover belongs to old.md while the save below writes notes.txt, so the sweep has to
  // cover the folder and not only the target's own temporary names.
  const std::string stale = dir.file(".old.md." + std::to_string(ended_pid()) + ".3.tmp");
  write_file(stale, "deleted text");
  std::string own = temp_file_path(dir.file("notes.txt"), 1000000);
  write_file(own, "kept");  // this process's own leftover name: skipped, never removed
  ASSERT_TRUE(save_text_file_atomic(dir.file("notes.txt"), "saved", LineEnding::kLf, TextEncoding::kUtf8).ok());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(own));
}

}  // namespace
}  // namespace tw::files
