#include "command/latest_request.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tw {
namespace {

TEST(LatestRequestsTest, NewerRequestCancelsTheOlderAndOnlyTheLatestEndsTheRegistration) {
  LatestRequests requests;
  auto older = requests.begin("main");
  auto other_window = requests.begin("second");
  auto newer = requests.begin("main");
  EXPECT_TRUE(older.cancelled->load());
  EXPECT_FALSE(newer.cancelled->load());
  EXPECT_FALSE(other_window.cancelled->load());

  int ran = 0;
  EXPECT_FALSE(requests.finish("main", older.number, [&] { ++ran; }));  // late clean-up of the older one
  EXPECT_TRUE(requests.running("main", newer.number));
  EXPECT_TRUE(requests.finish("main", newer.number, [&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(requests.running("main"));
  EXPECT_TRUE(requests.running("second", other_window.number));
}

TEST(LatestRequestsTest, CancelFlagsTheRunningRequestAndOvertakesIt) {
  LatestRequests requests;
  requests.cancel("main");  // nothing running: nothing to flag
  auto running = requests.begin("main");
  requests.cancel("main");
  EXPECT_TRUE(running.cancelled->load());
  EXPECT_FALSE(requests.running("main"));
  bool kept = false;
  EXPECT_FALSE(requests.finish("main", running.number, [&] { kept = true; }));
  EXPECT_FALSE(kept);
  // A request begun after the cancel is untouched by it.
  auto next = requests.begin("main");
  EXPECT_FALSE(next.cancelled->load());
  EXPECT_TRUE(requests.finish("main", next.number));
}

// Requests start on the pool in any order; the dispatch order decides which one is the newest.
TEST(LatestRequestsTest, ARequestStartingAfterANewerOneOfItsWindowIsBornCancelled) {
  LatestRequests requests;
  auto newer = requests.begin("main", 5);
  auto older = requests.begin("main", 4);  // dispatched first, started second
  EXPECT_TRUE(older.cancelled->load());
  EXPECT_FALSE(newer.cancelled->load());
  EXPECT_FALSE(requests.running("main", older.number));
  EXPECT_FALSE(requests.finish("main", older.number));
  EXPECT_TRUE(requests.running("main", newer.number));

  requests.cancel("main", 3);  // a cancel sent before the running request leaves it alone
  EXPECT_FALSE(newer.cancelled->load());
  requests.cancel("main", 6);
  EXPECT_TRUE(newer.cancelled->load());
  EXPECT_TRUE(requests.begin("main", 5).cancelled->load());  // overtaken by the cancel that came after it
  auto later = requests.begin("main", 7);
  EXPECT_FALSE(later.cancelled->load());
  EXPECT_FALSE(requests.begin("second", 1).cancelled->load());  // windows are apart
  EXPECT_TRUE(requests.finish("main", later.number));
}

TEST(LatestRequestsTest, ConcurrentRequestsOfOneWindowLeaveExactlyOneUncancelled) {
  LatestRequests requests;
  std::vector<LatestRequests::Ticket> tickets(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < tickets.size(); ++i) {
    threads.emplace_back([&, i] { tickets[i] = requests.begin("main", i + 1); });
  }
  for (auto& t : threads) t.join();
  int live = 0, finished = 0;
  for (const auto& ticket : tickets) {
    live += ticket.cancelled->load() ? 0 : 1;
    finished += requests.finish("main", ticket.number) ? 1 : 0;
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(tickets.back().cancelled->load());  // whatever the start order, the last dispatched wins
}

}  // namespace
}  // namespace tw
