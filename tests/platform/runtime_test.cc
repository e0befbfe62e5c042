#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

namespace tw {
namespace {

// Tasks that each wait for all the others would deadlock a fixed pool smaller than their number.
TEST(Runtime, MoreWaitersThanWorkerThreadsAllFinish) {
  Runtime runtime;
  constexpr int kTasks = 64;
  std::latch all_started(kTasks);
  std::latch all_done(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(runtime.spawn([&] {
      all_started.arrive_and_wait();
      all_done.count_down();
    }));
  }
  all_done.wait();
  EXPECT_GE(runtime.workers().thread_count(), static_cast<size_t>(kTasks));
}

TEST(Runtime, WaitersOnBlockingWorkDoNotStarveIt) {
  Runtime runtime;
  constexpr int kTasks = 40;
  std::latch gate(kTasks);
  std::atomic<int> ok{0};
  std::latch done(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([&] {
      auto r = runtime.run_blocking("test task", [&] {
        gate.arrive_and_wait();
        return 7;
      });
      if (r.ok() && *r == 7) ++ok;
      done.count_down();
    });
  }
  done.wait();
  EXPECT_EQ(ok.load(), kTasks);
}

TEST(Runtime, FailedBlockingWorkNamesTheTask) {
  Runtime runtime;
  auto r = runtime.run_blocking("file write task", []() -> int { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to join file write task: disk on fire");

  auto v = runtime.run_blocking("void task", [] {});
  EXPECT_TRUE(v.ok());
}

TEST(ElasticPool, IdleThreadsAboveTheKeptNumberEnd) {
  ElasticPool pool("test", 0, 8, std::chrono::milliseconds(20));
  std::latch done(4);
  std::latch hold(4);
  for (int i = 0; i < 4; ++i) pool.post([&] { hold.arrive_and_wait(); done.count_down(); });
  done.wait();
  for (int i = 0; i < 200 && pool.thread_count() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace tw
