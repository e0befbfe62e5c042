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

TEST(LatestRequestsTest, ConcurrentRequestsOfOneWindowLeaveExactlyOneUncancelled) {
  LatestRequests requests;
  std::vector<LatestRequests::Ticket> tickets(8);
  std::vector<std::thread> threads;
  for (auto& ticket : tickets) threads.emplace_back([&] { ticket = requests.begin("main"); });
  for (auto& t : threads) t.join();
  int live = 0, finished = 0;
  for (const auto& ticket : tickets) {
    live += ticket.cancelled->load() ? 0 : 1;
    finished += requests.finish("main", ticket.number) ? 1 : 0;
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace tw
