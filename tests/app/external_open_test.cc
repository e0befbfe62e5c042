#include "app/external_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/setup.h"
#include "platform/headless/headless.h"
#include "store/storage.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(ArgumentToPath, CommandLineArgumentsBecomePaths) {
  const std::filesystem::path base = "/work/folder";
  // A leading dash marks a flag, which gives no path. Relative names are joined onto the base with
  // their ".." kept, while a file URL is decoded, loses its query and fragment and has "." and
  // ".." resolved. A foreign host, an encoded zero byte or another scheme gives no path.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"-v", std::nullopt},
      {"--automation", std::nullopt},
      {"notes.txt", "/work/folder/notes.txt"},
      {"sub/../a.md", "/work/folder/sub/../a.md"},
      {"/abs/file.txt", "/abs/file.txt"},
      {"FILE:///tmp/a%20b.txt", "/tmp/a b.txt"},
      {"file://localhost/tmp/x.txt", "/tmp/x.txt"},
      {"file://LOCALHOST/tmp/x.txt", "/tmp/x.txt"},
      {"file:///tmp/q.txt?x=1#frag", "/tmp/q.txt"},
      {"file:///tmp/./d/../e.txt", "/tmp/e.txt"},
      {"file://server/share/x.txt", std::nullopt},
      {"file:///tmp/nul%00x", std::nullopt},
      {"https://example.com/a.txt", std::nullopt},
      {"x://y", std::nullopt},
  };
  for (const auto& [arg, expected] : cases) {
    auto got = argument_to_path(arg, base);
    ASSERT_EQ(got.has_value(), expected.has_value()) << arg;
    if (expected) {
      EXPECT_EQ(got->string(), *expected) << arg;
    }
  }
}

class ExternalOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events = std::make_shared<RecordingEvents>();
    app = make_headless_app(events);
    ASSERT_TRUE(setup_app(*app).ok());
    notes = tmp.path() / "notes";
    std::filesystem::create_directories(notes);
    ASSERT_TRUE(persist_app_setting(*app->state<AppStorage>(), "notes_root", notes.string()).ok());
    drain_pending_open_paths(true);  // the process-wide queue starts empty for every test
  }
  std::filesystem::path file(const std::string& name, size_t size = 3) {
    auto p = tmp.path() / name;
    std::filesystem::create_directories(p.parent_path());
    // Writes at most 16 bytes; a larger size comes from resize_file, which spares writing the
    // content out. The stream is a temporary and closes at the end of this statement, so its bytes
    // are in the file before the resize.
    std::ofstream(p) << std::string(std::min<size_t>(size, 16), 'x');
    if (size > 16) std::filesystem::resize_file(p, size);
    return p;
  }
  // The answer is null when nothing is queued, and taking empties the queue.
  Json take() { return call_command(*app, "take_external_open_request").answer.json; }
  size_t count(const std::string& event) {
    size_t n = 0;
    for (const auto& e : events->events()) n += e.event == event;
    return n;
  }

  TempDir tmp;
  // Needs tmp and so is declared after it. It is set before SetUp runs, which puts the database of
  // setup_app into the temporary folder. The app is declared later still and is destroyed first,
  // while folder and variable are in place.
  ScopedEnv xdg{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  std::shared_ptr<RecordingEvents> events;
  std::unique_ptr<App> app;
  std::filesystem::path notes;
};

TEST_F(ExternalOpenTest, RepeatedFileCountsOnceAtItsLastMention) {
  auto a = file("a.txt"), b = file("b.txt");
  // Three mentions of two files: the repeat counts as skipped, 3 - 2 = 1. As a keeps its last
  // place it comes after b, and the last file is the one handed over as the document.
  handle_external_open(*app, "main", {a, b, a});
  Json r = take();
  EXPECT_EQ(r["requestedCount"], 3);
  EXPECT_EQ(r["acceptedCount"], 2);
  EXPECT_EQ(r["newlyTrackedCount"], 2);
  EXPECT_EQ(r["skippedCount"], 1);
  EXPECT_EQ(r["document"]["fileName"], "a.txt");
  EXPECT_EQ(r["document"]["source"], "local");
  EXPECT_EQ(r.begin().key(), "document");
  EXPECT_EQ(count("files://recent-updated"), 1u);
  EXPECT_EQ(count("files://external-open-pending"), 1u);
  EXPECT_EQ(take(), nullptr);
}

TEST_F(ExternalOpenTest, UnusableFilesAreSkippedButThePageStillHears) {
  std::filesystem::create_directory(tmp.path() / "folder");
  handle_external_open(*app, "main", {tmp.path() / "folder", tmp.path() / "missing.txt"});
  Json r = take();
  EXPECT_EQ(r["document"], nullptr);
  EXPECT_EQ(r["acceptedCount"], 0);
  EXPECT_EQ(r["skippedCount"], 2);
  // No file was newly tracked, so the recent list is not announced, but the page still learns that
  // a request was made.
  EXPECT_EQ(count("files://recent-updated"), 0u);
  EXPECT_EQ(count("files://external-open-pending"), 1u);

  // An empty list queues nothing and announces nothing; the count below is still the 1 from the
  // call before.
  handle_external_open(*app, "main", {});
  EXPECT_EQ(take(), nullptr);
  EXPECT_EQ(count("files://external-open-pending"), 1u);
}

TEST_F(ExternalOpenTest, SizeLimitIsInclusive) {
  auto exact = file("exact.txt", kMaxExternalFileBytes);
  auto over = file("over.txt", kMaxExternalFileBytes + 1);
  handle_external_open(*app, "main", {exact, over});
  Json r = take();
  EXPECT_EQ(r["acceptedCount"], 1);
  EXPECT_EQ(r["document"]["fileName"], "exact.txt");
}

TEST_F(ExternalOpenTest, KnownFilesAreGrantedButNotNewAndVellumsAreManaged) {
  auto a = file("a.txt");
  handle_external_open(*app, "main", {a});
  // Empties the queue, or the next take() would merge both requests and the counts would be those
  // of the two together.
  take();
  handle_external_open(*app, "main", {a});
  Json r = take();
  EXPECT_EQ(r["acceptedCount"], 1);
  EXPECT_EQ(r["newlyTrackedCount"], 0);
  EXPECT_NE(r["document"], nullptr);
  // Still the one from the first call: opening a known file again does not announce the recent
  // list.
  EXPECT_EQ(count("files://recent-updated"), 1u);

  // This file lies under the notes_root that SetUp stored, which makes its source vellums instead
  // of local.
  auto vellum = file("notes/idea.md");
  handle_external_open(*app, "main", {vellum});
  EXPECT_EQ(take()["document"]["source"], "vellums");
}

TEST_F(ExternalOpenTest, QueuedRequestsMergeIntoOne) {
  auto x = file("x.txt");
  handle_external_open(*app, "main", {x});
  handle_external_open(*app, "main", {tmp.path() / "gone1", tmp.path() / "gone2"});
  // The counts add up, 1 + 2 requested and 0 + 2 skipped. The later request has no document, so
  // the earlier one's stays.
  Json r = take();
  EXPECT_EQ(r["document"]["fileName"], "x.txt");
  EXPECT_EQ(r["requestedCount"], 3);
  EXPECT_EQ(r["acceptedCount"], 1);
  EXPECT_EQ(r["newlyTrackedCount"], 1);
  EXPECT_EQ(r["skippedCount"], 2);
  EXPECT_EQ(take(), nullptr);
}

TEST_F(ExternalOpenTest, DropsAreDrainedInOrderByOneTask) {
  auto a = file("a.txt"), b = file("b.txt");
  queue_dropped_paths(*app, "main", {});
  queue_dropped_paths(*app, "main", {a});
  queue_dropped_paths(*app, "main", {b});
  // The drain runs on its own, so the test polls for up to 500 times 10 ms, about 5 seconds. Two
  // announcements are due for three calls, since the empty drop makes none.
  for (int i = 0; i < 500 && count("files://external-open-pending") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Json r = take();
  EXPECT_EQ(r["requestedCount"], 2);
  EXPECT_EQ(r["document"]["fileName"], "b.txt");
  // The flag may still be set when the last announcement is already out, so it is read repeatedly,
  // under its lock, before the final check.
  auto state = app->state<ExternalOpenState>();
  for (int i = 0; i < 500; ++i) {
    std::lock_guard lock(state->drop_mu);
    if (!state->drain_scheduled) break;
  }
  std::lock_guard lock(state->drop_mu);
  EXPECT_FALSE(state->drain_scheduled);
}

TEST_F(ExternalOpenTest, EarlyLaunchesAreOpenedBeforeTheProgramsOwnArguments) {
  auto early = file("early.txt"), own = file("own.txt");
  // A launch that arrives before the shared objects exist waits in the process-wide queue.
  auto bare = make_headless_app();
  forward_paths_to_main(*bare, {early});
  open_startup_paths(*app, {"tarnwick", "own.txt", "--flag"}, tmp.path());
  // Two requests were queued: the early batch's, then the program's own.
  auto state = app->state<ExternalOpenState>();
  std::vector<std::string> order;
  {
    // The queue is read directly because take() would merge the two requests into one and hide
    // their order.
    std::lock_guard lock(state->request_mu);
    for (const auto& r : state->requests) order.push_back(r.document->file_name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"early.txt", "own.txt"}));

  // A second launch joins relative paths onto its own folder; flags, other schemes and blanks drop out.
  take();
  file("b.txt");
  // The program's name in front is not counted as a path. With the flag, the web address and the
  // blank gone, b.txt and the file URL remain, hence 2 requested; the scheme is matched without
  // regard to case.
  on_second_instance(*app, {"tarnwick", "-x", "b.txt", "FILE://" + early.string(), "https://x/y", ""}, tmp.path());
  Json r = take();
  EXPECT_EQ(r["requestedCount"], 2);
  EXPECT_EQ(r["acceptedCount"], 2);
  EXPECT_EQ(r["document"]["fileName"], "early.txt");
}

}  // namespace
}  // namespace tw
