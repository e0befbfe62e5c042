/*
 * Tracks each window's latest request so that a newer one can stop an older one through a shared
 * flag. begin and cancel set the old flag and replace the entry; finish drops the flag only if the
 * number still matches. Entries are never erased, so the highest order outlives the request.
 */
#include "command/latest_request.h"

#include <algorithm>

namespace tw {

LatestRequests::Ticket LatestRequests::begin(const std::string& window, std::uint64_t order) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  MutexLock lock(mu_);
  Entry& entry = by_window_[window];
  if (order != 0 && order < entry.order) {
    // With entry.order 7, a begin of order 5 lands here; no entry holds its number, so its finish
    // returns false.
    flag->store(true);
    return Ticket{std::move(flag), ++next_};
  }
  if (entry.cancelled) entry.cancelled->store(true);
  entry = Entry{flag, ++next_, std::max(order, entry.order)};
  return Ticket{std::move(flag), entry.number};
}

bool LatestRequests::finish(const std::string& window, std::uint64_t number,
                            const std::function<void()>& while_latest) {
  MutexLock lock(mu_);
  auto it = by_window_.find(window);
  if (it == by_window_.end() || it->second.number != number) return false;
  it->second.cancelled.reset();
  // The mutex is not recursive, so a callback that calls this registry again would deadlock.
  if (while_latest) while_latest();
  return true;
}

void LatestRequests::cancel(const std::string& window, std::uint64_t order) {
  MutexLock lock(mu_);
  Entry& entry = by_window_[window];
  if (order != 0 && order < entry.order) return;
  if (entry.cancelled) entry.cancelled->store(true);
  entry = Entry{nullptr, ++next_, std::max(order, entry.order)};
}

bool LatestRequests::running(const std::string& window) const {
  MutexLock lock(mu_);
  auto it = by_window_.find(window);
  return it != by_window_.end() && it->second.cancelled != nullptr;
}

bool LatestRequests::running(const std::string& window, std::uint64_t number) const {
  MutexLock lock(mu_);
  auto it = by_window_.find(window);
  return it != by_window_.end() && it->second.number == number && it->second.cancelled != nullptr;
}

}  // namespace tw
