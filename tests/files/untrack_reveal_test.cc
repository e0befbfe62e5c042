/*
 * Checks untrack_local_file and reveal_document against the three things they may touch: the
 * tracked row, the window's grant on the document and the file itself. The tests take a handle
 * from local() or vellum(), call the command, then look at the store, the recorded events and the
 * recorded file manager requests. Refusals are checked for side effects as well as for their
 * message.
 */
#include <gtest/gtest.h>

#include "files/document_fixture.h"

namespace tw::files::test {
namespace {

namespace fs = std::filesystem;

using UntrackRevealTest = DocumentCommandTest;

TEST_F(UntrackRevealTest, UntrackingALocalFileDropsItsRowAndHandleButKeepsTheFile) {
  auto document = local("todo.txt", "keep me");
  Answer answer = call("untrack_local_file", handle(document));
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_TRUE(answer.json.is_null());
  EXPECT_FALSE(is_tracked(document.canonical_path));
  EXPECT_EQ(read_bytes(document.canonical_path), "keep me");
  // The same handle fails the second time, which shows that the grant went together with the row.
  EXPECT_EQ(error_of(call("untrack_local_file", handle(document))), "Document authorization is invalid or expired.");
  EXPECT_EQ(event_names(), std::vector<std::string>{"files://recent-updated"});
  EXPECT_TRUE(events->events()[0].payload.is_null());

  Answer recent = call("get_recent_files");
  ASSERT_FALSE(recent.is_error()) << recent.json;
  // Searches the whole answer as text, so the name may not turn up in any field.
  EXPECT_EQ(recent.json.dump().find("todo.txt"), std::string::npos);
}

TEST_F(UntrackRevealTest, VellumsAndUntrackedFilesAreRefused) {
  auto vellum_document = vellum("idea.md");
  EXPECT_EQ(error_of(call("untrack_local_file", handle(vellum_document))),
            "Cannot untrack a Tarnwick vellum file. Use Delete instead.");
  EXPECT_TRUE(is_tracked(vellum_document.canonical_path));
  // A refusal must not use up the handle: the document stays open to further commands.
  EXPECT_TRUE(is_granted(vellum_document.document_id));

  auto untracked = local("loose.txt");
  // Removes the row directly in the store and leaves the grant, a state in which authorization
  // succeeds and only the tracking check can refuse.
  ASSERT_TRUE(delete_tracked_file(storage(), untracked.canonical_path).ok());
  EXPECT_EQ(error_of(call("untrack_local_file", handle(untracked))), "Document is not tracked by Tarnwick.");
  EXPECT_TRUE(is_granted(untracked.document_id));
  EXPECT_TRUE(events->events().empty());
}

TEST_F(UntrackRevealTest, RevealShowsLocalFilesAndVellumsAlike) {
  auto local_document = local("todo.txt");
  auto vellum_document = vellum("idea.md");
  for (const auto& document : {local_document, vellum_document}) {
    Answer answer = call("reveal_document", handle(document));
    ASSERT_FALSE(answer.is_error()) << answer.json;
    EXPECT_TRUE(answer.json.is_null());
  }
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"reveal:" + local_document.canonical_path.string(),
                                                       "reveal:" + vellum_document.canonical_path.string()}));
  // Revealing changes nothing in the recent list, so nothing is announced.
  EXPECT_TRUE(events->events().empty());
}

TEST_F(UntrackRevealTest, RevealAuthorisesBeforeTheFileManagerIsAsked) {
  auto moved = local("moved.txt");
  // Renamed behind the app's back: the grant still names the old path, where no file is left.
  fs::rename(moved.canonical_path, local_dir() / "elsewhere.txt");
  auto deleted = vellum("deleted.md");
  fs::remove(deleted.canonical_path);
  for (const auto& document : {moved, deleted})
    EXPECT_NE(error_of(call("reveal_document", handle(document))), "");
  // The handle carries a generation other than the one the grant was given, which is refused with
  // the authorization message before the missing file matters.
  EXPECT_EQ(error_of(call("reveal_document", {{"documentId", moved.document_id}, {"documentGeneration", 2}})),
            "Document authorization is invalid or expired.");
  // Covers all three refused calls above: none of them reached the opener.
  EXPECT_TRUE(opener.opened().empty());
}

}  // namespace
}  // namespace tw::files::test
