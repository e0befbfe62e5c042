#include "platform/request_order.h"

namespace tw {

void RequestOrder::ready(uint64_t number, Delivery delivery) {
  waiting_.emplace(number, std::move(delivery));
  // A delivery may re-enter (a nested loop of a dialog serves later requests): each is taken out first.
  for (auto it = waiting_.find(next_delivered_); it != waiting_.end(); it = waiting_.find(next_delivered_)) {
    Delivery next = std::move(it->second);
    waiting_.erase(it);
    ++next_delivered_;
    next();
  }
}

}  // namespace tw
