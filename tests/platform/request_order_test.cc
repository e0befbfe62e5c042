#include "platform/request_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tw {
namespace {

// Whatever order the bodies finish reading in, dispatch follows arrival.
TEST(RequestOrder, DispatchesInArrivalOrderWhateverOrderBodiesAreReady) {
  const std::vector<std::vector<uint64_t>> ready_orders = {
      {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {0, 3, 1, 2},
  };
  for (const auto& ready : ready_orders) {
    RequestOrder order;
    std::vector<uint64_t> numbers(ready.size());
    for (auto& n : numbers) n = order.admit();
    std::vector<uint64_t> dispatched;
    for (uint64_t n : ready) order.ready(numbers[n], [&dispatched, n] { dispatched.push_back(n); });
    std::vector<uint64_t> expected(ready.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(dispatched, expected) << "ready order starting " << ready[0];
    EXPECT_EQ(order.in_flight(), 0u);
  }
}

// A delivery that runs a nested loop may see later requests become ready meanwhile: they go on in order
// and each exactly once.
TEST(RequestOrder, ALaterRequestReadyDuringADeliveryFollowsItOnce) {
  RequestOrder order;
  const uint64_t first = order.admit(), second = order.admit(), third = order.admit();
  std::vector<int> dispatched;
  order.ready(third, [&] { dispatched.push_back(3); });
  order.ready(first, [&] {
    dispatched.push_back(1);
    order.ready(second, [&] { dispatched.push_back(2); });
  });
  EXPECT_EQ(dispatched, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(order.in_flight(), 0u);
  const uint64_t fourth = order.admit();
  EXPECT_EQ(order.in_flight(), 1u);
  order.ready(fourth, [&] { dispatched.push_back(4); });
  EXPECT_EQ(dispatched.back(), 4);
}

}  // namespace
}  // namespace tw
