#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/autosave_fixture.h"

namespace tw {
namespace {

using testing::AutosaveTest;

// The worker, the page's answers and both flushes race on one window; run under ThreadSanitizer too.
TEST_F(AutosaveTest, WorkerSubmissionsAndFlushesRaceOnOneWindow) {
  auto doc = vellum("race.md", "start");
  open_and_edit(doc, 1);
  start_worker();

  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> generation{1};
  std::thread clock_mover([&] {
    while (!done) advance_ms(50);
  });
  // The page: edits, and answers every content request with the text of its current generation.
  std::vector<AnswerSlot> submissions;  // written by the page thread only, read after it joined
  std::thread page([&] {
    size_t seen = 0;
    while (!done) {
      auto all = events->events();
      for (; seen < all.size(); ++seen) {
        const auto& e = all[seen];
        if (e.event != kRequestContentEvent && e.event != kFlushBeforeCloseEvent) continue;
        auto g = generation.load();
        submissions.push_back(start("autosave_submit_content", {{"requestId", e.payload["requestId"]},
                                                                {"generation", g},
                                                                {"content", "generation " + std::to_string(g)}}));
      }
      auto g = ++generation;
      (void)call("autosave_notify_changed", {{"generation", g}});
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 40; ++round) {
    auto g = generation.load();
    Answer answer = round % 2 ? call("prepare_close")
                              : call("autosave_flush_before_switch",
                                     {{"content", "generation " + std::to_string(g)}, {"generation", g}});
    if (!answer.is_error()) {
      auto reopened = call("autosave_activate_document", {{"documentId", doc.document_id},
                                                         {"documentGeneration", doc.generation},
                                                         {"languageHint", "auto"}});
      ASSERT_FALSE(reopened.is_error()) << reopened.json;
    }
  }
  done = true;
  page.join();
  // Submissions still writing would leave their temporary files in the folder.
  for (auto& s : submissions) s.wait();
  clock_mover.join();

  EXPECT_EQ(read(doc.canonical_path).rfind("generation ", 0), 0u) << "every write was one whole answer";
  EXPECT_EQ(notes_files(), std::vector<std::string>{"race.md"});
}

}  // namespace
}  // namespace tw
