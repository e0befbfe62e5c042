// The request each window started last, for commands where a newer request of a window replaces the
// older one (a file read, a search, a find scan, a parse, a render). The registry owns its lock; the
// callers never hold it across their work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/mutex.h"

namespace tw {

class LatestRequests {
 public:
  struct Ticket {
    // Shared by the registry and the running work; only ever set, never reset.
    std::shared_ptr<std::atomic<bool>> cancelled;
    // From the registry's own counter, so that requests whose page ids repeat (after a reload) never
    // end each other's registrations.
    std::uint64_t number = 0;
  };

  // Registers the window's new request and cancels the one it ran before, if any. `order` is the
  // request's dispatch sequence: a request that starts after a newer one of its window (or a newer
  // cancel) is born cancelled and never registered. 0 means "newest" (handlers run directly by tests).
  Ticket begin(const std::string& window, std::uint64_t order = 0);

  // Ends a request. Only while it is still the window's latest does its registration go, and then
  // `while_latest` runs, under the registry's lock so that no begin or cancel comes between.
  // Answers whether it was the latest.
  bool finish(const std::string& window, std::uint64_t number, const std::function<void()>& while_latest = {});

  // Cancels whatever the window runs; requests begun before stop being the latest.
  // A cancel dispatched before the running request began (`order` below its own) leaves it alone.
  void cancel(const std::string& window, std::uint64_t order = 0);

  // Whether the window runs a request, or this very one (tests and diagnostics).
  bool running(const std::string& window) const;
  bool running(const std::string& window, std::uint64_t number) const;

 private:
  struct Entry {
    std::shared_ptr<std::atomic<bool>> cancelled;  // null once the latest request has ended
    std::uint64_t number = 0;
    std::uint64_t order = 0;  // highest dispatch sequence that began or cancelled
  };
  mutable Mutex mu_;
  std::uint64_t next_ TW_GUARDED_BY(mu_) = 0;
  std::unordered_map<std::string, Entry> by_window_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
