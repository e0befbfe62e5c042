// Fails every system call of one write in turn and checks what a failed write leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/fault_injection.h"
#include "files/fault_walk.h"
#include "files/temp_dir.h"

namespace tw::files {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using test::expected_message;
using test::FaultPlanGuard;
using test::kind_name;

// Sorted because a directory is listed in no fixed order, and the lists are compared as a whole.
// Names that begin with a dot are included, so hidden temporary files count too.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One way of writing a file, together with what a failure in it is expected to look like.
struct Road {
  const char* name;
  bool target_exists;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  Status (*write)(const std::string& path, std::string_view text);
  // The start of the message when the move fails; it differs between replacing and creating.
  const char* move_prefix;
  std::vector<FaultCall> calls;  // every call one write makes, in order
};

TEST(AtomicWriteFaults, EveryFailedCallLeavesTheOldFileAndNoTemporaryFile) {
  FaultPlanGuard guard;
  const Road roads[] = {
      {"replace an existing file", true,
       [](const std::string& p, std::string_view t) { return save_text_file_atomic(p, t, LineEnding::kLf, TextEncoding::kUtf8); },
       "Failed to replace file: ",
       {FaultCall::kCreate, FaultCall::kPermissions, FaultCall::kWrite, FaultCall::kSync, FaultCall::kClose,
        FaultCall::kMove, FaultCall::kFolderSync}},
      {"save a new file", false,
       [](const std::string& p, std::string_view t) { return save_text_file_atomic(p, t, LineEnding::kLf, TextEncoding::kUtf8); },
       "Failed to replace file: ",
       {FaultCall::kCreate, FaultCall::kPermissions, FaultCall::kWrite, FaultCall::kSync, FaultCall::kClose,
        FaultCall::kMove, FaultCall::kFolderSync}},
      {"create exclusively", false,
       [](const std::string& p, std::string_view t) { return create_text_file_exclusive(p, t, LineEnding::kLf, TextEncoding::kUtf8); },
       "Failed to create document: ",
       {FaultCall::kCreate, FaultCall::kPermissions, FaultCall::kWrite, FaultCall::kSync, FaultCall::kClose,
        FaultCall::kMove, FaultCall::kFolderSync}},
  };
  // The length is given because the text holds a zero byte; without it the string would end after
  // "old".
  const std::string old_bytes("old\0bytes\n", 10);
  for (const Road& road : roads) {
    // Two errors, so that the message is seen to carry the error that occurred and not a fixed
    // one.
    for (int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::string(road.name) + ", " + std::strerror(error));
      TempDir dir;
      const std::string path = dir.file("note.md");
      if (road.target_exists) write_file(path, old_bytes);
      const std::vector<std::string> before = folder_names(dir.path());
      std::vector<FaultCall> walked;
      // Turn n makes the n-th call fail. The loop ends with the first turn in which the plan does
      // not fire, because the write made fewer than n calls: with seven calls, turns 1 to 7 fail
      // one call each and turn 8 writes "new text 8" undisturbed.
      for (int n = 1;; ++n) {
        arm_fault_plan({.nth = n, .error = error, .kind = std::nullopt});
        Status status = road.write(path, "new text " + std::to_string(n));
        std::optional<FaultCall> failed = fault_plan_fired();
        // Disarmed before the checks and the clean-up, so the plan covers the write alone.
        disarm_fault_plan();
        if (!failed) {
          ASSERT_TRUE(status.ok()) << status.error().message;
          EXPECT_EQ(read_file(path), "new text " + std::to_string(n));
          break;
        }
        SCOPED_TRACE(kind_name(*failed));
        walked.push_back(*failed);
        const std::string message = expected_message(*failed, road.move_prefix, error);
        // An empty message marks a failed call that the write survives.
        if (message.empty()) {
          // The move happened; a folder that cannot be flushed does not undo it.
          ASSERT_TRUE(status.ok()) << status.error().message;
          EXPECT_EQ(read_file(path), "new text " + std::to_string(n));
          // The target now holds the new text, so the starting state is restored; otherwise the
          // folder comparison below and the next turn would begin from the wrong file.
          if (road.target_exists) write_file(path, old_bytes);
          else std::filesystem::remove(path);
        } else {
          ASSERT_FALSE(status.ok());
          EXPECT_EQ(status.error().message, message);
          if (road.target_exists) {
            EXPECT_EQ(read_file(path), old_bytes);
          }
        }
        // For a road without a target this is also the proof that no file appeared under the final
        // name.
        EXPECT_EQ(folder_names(dir.path()), before) << "a failed write leaves nothing behind";
        // Ends the loop if the plan keeps firing, which would otherwise go on forever.
        ASSERT_LT(n, 64) << "the plan never ran out of calls";
      }
      // The full order is compared, so a call that is added, lost or moved shows here even when
      // every message was right. The sync has to come before the move, or the new name could point
      // at data that is not yet on disk.
      EXPECT_EQ(walked, road.calls);
    }
  }
}

TEST(AtomicWriteFaults, APlanForOneKindCountsOnlyThatKind) {
  FaultPlanGuard guard;
  TempDir dir;
  const std::string path = dir.file("a.txt");
  write_file(path, "old");
  // The first move is meant, although creating, writing and closing the temporary file come before
  // it; calls of other kinds are not counted.
  arm_fault_plan({.nth = 1, .error = EACCES, .kind = FaultCall::kMove});
  Status status = save_text_file_atomic(path, "new", LineEnding::kLf, TextEncoding::kUtf8);
  EXPECT_EQ(fault_plan_fired(), FaultCall::kMove);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, std::string("Failed to replace file: ") + std::strerror(EACCES));
  EXPECT_EQ(read_file(path), "old");
  // A fired plan fails nothing more.
  EXPECT_TRUE(save_text_file_atomic(path, "new", LineEnding::kLf, TextEncoding::kUtf8).ok());
  EXPECT_EQ(read_file(path), "new");
  // Covers both writes: neither the failed move nor the good one leaves its temporary file.
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace tw::files
