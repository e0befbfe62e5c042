#include "store/save_coordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

size_t fixed_worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

TEST(SaveKey, PathsCompareByComponentsLabelsByBytes) {
  EXPECT_EQ(SaveKey::for_path("/n/a.md"), SaveKey::for_path("/n//a.md/"));
  EXPECT_NE(SaveKey::for_path("/n/a.md"), SaveKey::for_path("/n/A.md"));
  EXPECT_NE(SaveKey::for_path("main"), SaveKey::for_label("main"));
  EXPECT_NE(SaveKey::for_label("main"), SaveKey::for_label("Main"));
}

TEST(SaveCoordinator, OneLiveLockPerKeyAndFinishedEntriesArePurged) {
  Runtime rt;
  SaveCoordinator coordinator(rt);
  auto a = coordinator.save_lock_for_path("/n/a.md");
  EXPECT_EQ(coordinator.save_lock_for_path("/n/a.md/"), a);
  EXPECT_NE(coordinator.save_lock_for_path("/n/A.md"), a);
  EXPECT_NE(coordinator.save_lock_for_key("main"), a);

  std::weak_ptr<AsyncMutex> old = a;
  a.reset();
  auto b = coordinator.save_lock_for_path("/n/b.md");
  EXPECT_EQ(coordinator.size(), 1u);  // only b's entry survived the purge
  EXPECT_TRUE(old.expired());
  EXPECT_FALSE(coordinator.save_lock_for_path("/n/a.md")->locked());
}

// Starts `task` on the runtime and lets it run detached.
void start(Runtime& rt, Task<void> task) { rt.spawn(std::move(task)); }

// Waits until `lock` has `count` waiters queued.
void wait_for_waiters(const AsyncMutex& lock, size_t count) {
  while (lock.waiting() < count) std::this_thread::yield();
}

// More writers than worker threads queue on one file's lock. None of them holds a thread while it waits
// (another task still runs on the workers), they take the lock in arrival order, their writes never
// overlap, and the file ends with the text of the last one.
TEST(SaveCoordinator, WaitingWritersHoldNoThreadAndNeverOverlap) {
  testing::TempDir tmp;
  const fs::path file = tmp.path() / "a.md";
  Runtime rt;
  SaveCoordinator coordinator(rt);
  const int writers = static_cast<int>(fixed_worker_count()) * 4 + 3;

  auto held = coordinator.lock_blocking(SaveKey::for_path(file));
  ASSERT_TRUE(held.ok());
  auto lock = coordinator.save_lock_for_path(file);

  std::atomic<int> inside{0}, overlaps{0};
  std::mutex order_mu;
  std::vector<int> order;
  std::latch done(writers);
  for (int i = 0; i < writers; ++i) {
    // Trailing and doubled separators still name the same file, so every writer meets the same lock.
    fs::path spelled = i % 2 ? fs::path(file.string() + "/") : tmp.path() / "" / "a.md";
    start(rt, [](Runtime& rt, SaveCoordinator& c, fs::path key_path, fs::path file, int id,
                 std::atomic<int>& inside, std::atomic<int>& overlaps, std::mutex& order_mu,
                 std::vector<int>& order, std::latch& done) -> Task<void> {
      {
        SaveGuard guard = co_await c.lock(SaveKey::for_path(key_path));
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        {
          std::lock_guard l(order_mu);
          order.push_back(id);
        }
        auto wrote = co_await rt.blocking("file write task", [&] {
          std::ofstream(file, std::ios::trunc) << "writer " << id;
        });
        EXPECT_TRUE(wrote.ok());
        inside.fetch_sub(1);
      }
      done.count_down();
    }(rt, coordinator, spelled, file, i, inside, overlaps, order_mu, order, done));
    wait_for_waiters(*lock, static_cast<size_t>(i) + 1);  // fixes the arrival order
  }

  // Every writer is parked on the lock; the workers must still be free to run other work.
  std::promise<void> probe;
  auto probed = probe.get_future();
  start(rt, [](std::promise<void>& p) -> Task<void> {
    p.set_value();
    co_return;
  }(probe));
  probed.wait();
  EXPECT_LE(rt.workers().thread_count(), fixed_worker_count());

  held->release();
  done.wait();
  EXPECT_EQ(overlaps.load(), 0);
  std::vector<int> expected(static_cast<size_t>(writers));
  for (int i = 0; i < writers; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(order, expected);
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), "writer " + std::to_string(writers - 1));
  EXPECT_LE(rt.workers().thread_count(), fixed_worker_count());
  EXPECT_FALSE(lock->locked());
}

TEST(SaveCoordinator, ALabelKeyDoesNotWaitForAPathKey) {
  Runtime rt;
  SaveCoordinator coordinator(rt);
  auto path_guard = coordinator.lock_blocking(SaveKey::for_path("/n/main"));
  auto label_guard = coordinator.lock_blocking(SaveKey::for_label("main"));
  EXPECT_TRUE(path_guard->owns());
  EXPECT_TRUE(label_guard->owns());
}

TEST(SaveCoordinator, AFailingHolderHandsTheLockOn) {
  Runtime rt;
  SaveCoordinator coordinator(rt);
  std::promise<std::string> caught;
  auto message = caught.get_future();
  start(rt, [](SaveCoordinator& c, std::promise<std::string>& out) -> Task<void> {
    auto failing = [](SaveCoordinator& c) -> Task<void> {
      SaveGuard guard = co_await c.lock(SaveKey::for_path("/n/a.md"));
      throw std::runtime_error("write failed half-way");
    };
    try {
      co_await failing(c);
      out.set_value("no failure");
    } catch (const std::exception& e) {
      out.set_value(e.what());
    }
  }(coordinator, caught));
  EXPECT_EQ(message.get(), "write failed half-way");
  auto next = coordinator.lock_blocking(SaveKey::for_path("/n/a.md"));
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(next->owns());
}

}  // namespace
}  // namespace tw
