/*
 * Exercises the coroutine runtime, its async lock and its elastic thread pool with real threads.
 * Tasks are spawned from the plain test thread, which then blocks on a future or a latch until
 * they report back. The runtime is declared before the lock and the counters that its tasks use by
 * reference, so each test has to wait for its tasks before those locals go out of scope.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

#include "platform/async_mutex.h"

namespace tw {
namespace {

// Runs a task to its end from a plain thread.
template <class T>
T run_to_end(Runtime& rt, Task<T> task) {
  std::promise<T> done;
  auto future = done.get_future();
  // The lambda captures nothing and takes the task and the promise as parameters: parameters are
  // kept in the coroutine frame, while captures would die with the lambda object at the end of
  // this statement.
  rt.spawn([](Task<T> t, std::promise<T>& p) -> Task<void> { p.set_value(co_await t); }(std::move(task), done));
  return future.get();
}

// Far more tasks than worker threads wait on one lock and on timers; none of them holds a thread while
// it waits, so they all finish, never overlap inside the lock, and the workers never grow.
TEST(Runtime, MoreWaitersThanWorkerThreadsAllFinish) {
  Runtime rt;
  AsyncMutex mutex(rt);
  constexpr int kTasks = 400;
  std::atomic<int> inside{0}, overlaps{0}, finished{0};
  std::latch all_done(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    rt.spawn([](Runtime& rt, AsyncMutex& m, std::atomic<int>& inside, std::atomic<int>& overlaps,
                std::atomic<int>& finished, std::latch& done) -> Task<void> {
      co_await rt.sleep(std::chrono::milliseconds(1));
      {
        auto guard = co_await m.lock();
        // fetch_add returns the value before the addition, so anything but 0 means another task is
        // inside the lock.
        if (inside.fetch_add(1) != 0) ++overlaps;
        // Both awaits happen with the lock held, which gives the other tasks a chance to run and
        // to show an overlap.
        co_await rt.sleep(std::chrono::milliseconds(0));
        co_await rt.blocking("write", [] {});
        inside.fetch_sub(1);
      }
      ++finished;
      done.count_down();
    }(rt, mutex, inside, overlaps, finished, all_done));
  }
  all_done.wait();
  EXPECT_EQ(finished.load(), kTasks);
  EXPECT_EQ(overlaps.load(), 0);
  // hardware_concurrency may return 0 when the count is unknown; the floor of 2 covers that as
  // well as small machines.
  EXPECT_LE(rt.workers().thread_count(), static_cast<size_t>(std::max(2u, std::thread::hardware_concurrency())));
  // Each guard ends with the inner block, before count_down, so the lock is free once the latch
  // opens.
  EXPECT_FALSE(mutex.locked());
}

TEST(Runtime, BlockingWorkAnswersOrNamesTheTask) {
  Runtime rt;
  auto value = run_to_end(rt, [](Runtime& rt) -> Task<Result<int>> {
    co_return co_await rt.blocking("sum task", [] { return 7; });
  }(rt));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);

  auto failed = run_to_end(rt, [](Runtime& rt) -> Task<Result<int>> {
    co_return co_await rt.blocking("file write task", []() -> int { throw std::runtime_error("disk on fire"); });
  }(rt));
  ASSERT_FALSE(failed.ok());
  // The label given to blocking and the text of the exception are both part of the message.
  EXPECT_EQ(failed.error().message, "Failed to join file write task: disk on fire");
  // Commands that word the failure their own way take the cause from the error, not from its text.
  EXPECT_TRUE(failed.error().is(ErrorKind::kTaskFailed));
  EXPECT_EQ(failed.error().cause, "disk on fire");

  auto sync = rt.run_blocking("void task", [] {});
  EXPECT_TRUE(sync.ok());
}

TEST(Runtime, ExceptionsReachTheAwaitingTask) {
  Runtime rt;
  auto caught = run_to_end(rt, [](Runtime& rt) -> Task<bool> {
    auto inner = [](Runtime& rt) -> Task<int> {
      // Suspending first makes the exception leave a resumed coroutine, not one still in its
      // initial run.
      co_await rt.sleep(std::chrono::milliseconds(1));
      throw std::logic_error("inner");
    };
    try {
      co_await inner(rt);
    } catch (const std::logic_error&) {
      co_return true;
    }
    co_return false;
  }(rt));
  EXPECT_TRUE(caught);
}

TEST(AsyncMutex, WaitersAreServedInArrivalOrderAndAFailedHolderReleases) {
  Runtime rt;
  AsyncMutex mutex(rt);
  // The test holds the lock itself so that the tasks below have to queue. Each is seen in
  // waiting() before the next is spawned, which fixes the arrival order as 0 to 4.
  ASSERT_TRUE(mutex.try_lock());
  std::vector<int> order;
  std::mutex order_mu;
  std::latch done(5);
  for (int i = 0; i < 5; ++i) {
    rt.spawn([](AsyncMutex& m, int i, std::vector<int>& order, std::mutex& mu, std::latch& done) -> Task<void> {
      auto guard = co_await m.lock();
      {
        std::lock_guard l(mu);
        order.push_back(i);
      }
      done.count_down();
    }(mutex, i, order, order_mu, done));
    while (mutex.waiting() < static_cast<size_t>(i + 1)) std::this_thread::yield();
  }
  // The first holder gives up by failing; its guard still hands the lock on.
  { AsyncMutex::Guard failed_holder = [&] { return AsyncMutex::Guard(&mutex); }(); }
  done.wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

  auto after_throw = run_to_end(rt, [](AsyncMutex& m) -> Task<bool> {
    try {
      // Unwinding destroys the guard before the handler runs, so the try_lock after it finds the
      // lock free.
      auto g = co_await m.lock();
      throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
    co_return m.try_lock();
  }(mutex));
  EXPECT_TRUE(after_throw);
}

TEST(ElasticPool, GrowsForBlockedJobsAndShrinksWhenIdle) {
  ElasticPool pool("test", 0, 64, std::chrono::milliseconds(20));
  constexpr int kJobs = 16;
  std::latch meet(kJobs);
  std::latch done(kJobs);
  // Each job blocks until all 16 have arrived, so the latch opens only if the pool runs 16 threads
  // at once; with fewer, the test would hang.
  for (int i = 0; i < kJobs; ++i) pool.post([&] { meet.arrive_and_wait(); done.count_down(); });
  done.wait();
  // Polls for at most 200 times 10 ms, about two seconds, for the idle threads to leave.
  for (int i = 0; i < 200 && pool.thread_count() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace tw
