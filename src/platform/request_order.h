// Keeps one window's requests in the order its page sent them while their bodies are read in parallel:
// each request takes a number on arrival, and a request whose body is ready waits for every earlier one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace tw {

// Not locked: the bridge uses one per window, on the main loop only.
class RequestOrder {
 public:
  using Delivery = std::function<void()>;

  // The number of the next request, in arrival order.
  uint64_t admit() { return next_admitted_++; }

  // Request `number` is ready; runs its delivery, and those of later ones that were waiting for it, in
  // number order. A request that failed before dispatch is ready too (its delivery answers the error).
  void ready(uint64_t number, Delivery delivery);

  // Requests admitted and not yet delivered.
  uint64_t in_flight() const { return next_admitted_ - next_delivered_; }

 private:
  uint64_t next_admitted_ = 0;
  uint64_t next_delivered_ = 0;
  std::map<uint64_t, Delivery> waiting_;
};

}  // namespace tw
