/*
 * Maps a path or a window label to a key, the key to one shared mutex, and the mutex to a guard
 * that its holder keeps while writing. A task gets there by co_await and a plain thread by
 * blocking on a future, and both go through the same wait, so they queue on the same mutex. The
 * map holds weak references, so a mutex stays alive through its waiters and holders alone.
 */
#include "store/save_coordinator.h"

#include <future>

#include "store/paths.h"

namespace tw {

SaveKey SaveKey::for_path(const std::filesystem::path& canonical_path) {
  return SaveKey(false, path_component_text(canonical_path));
}

SaveKey SaveKey::for_label(std::string window_label) { return SaveKey(true, std::move(window_label)); }

std::shared_ptr<AsyncMutex> SaveCoordinator::save_lock_map_get(const SaveKey& key) {
  MutexLock lock(mu_);
  // Sweeping on each lookup keeps the map from growing with every file ever saved.
  std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
  if (auto it = locks_.find(key); it != locks_.end()) {
    // The last holder can let go without taking mu_, so an entry may expire between the sweep and
    // this line; insert_or_assign below then replaces the dead entry, where a plain insert would
    // keep it.
    if (auto live = it->second.lock()) return live;
  }
  auto created = std::make_shared<AsyncMutex>(*runtime_);
  locks_.insert_or_assign(key, created);
  return created;
}

std::shared_ptr<AsyncMutex> SaveCoordinator::save_lock_for_path(const std::filesystem::path& canonical_path) {
  return save_lock_map_get(SaveKey::for_path(canonical_path));
}

std::shared_ptr<AsyncMutex> SaveCoordinator::save_lock_for_key(const std::string& window_label) {
  return save_lock_map_get(SaveKey::for_label(window_label));
}

Task<SaveGuard> SaveCoordinator::lock_save_mutex(std::shared_ptr<AsyncMutex> lock) {
  // The by-value pointer sits in the coroutine's frame, so the mutex outlives the wait even if
  // every other holder leaves.
  AsyncMutex::Guard guard = co_await lock->lock();
  co_return SaveGuard(std::move(lock), std::move(guard));
}

Task<SaveGuard> SaveCoordinator::lock(SaveKey key) { co_return co_await lock_save_mutex(save_lock_map_get(key)); }

namespace {

// Owns the promise: a task the runtime refuses is destroyed unstarted, which breaks the promise
// instead of leaving the blocked thread waiting for ever.
Task<void> hand_over(std::shared_ptr<AsyncMutex> lock, std::promise<SaveGuard> out) {
  out.set_value(co_await SaveCoordinator::lock_save_mutex(std::move(lock)));
}

}  // namespace

Result<SaveGuard> SaveCoordinator::lock_blocking(const SaveKey& key) {
  std::promise<SaveGuard> promise;
  auto future = promise.get_future();
  runtime_->spawn(hand_over(save_lock_map_get(key), std::move(promise)));
  try {
    // Throws broken_promise when the task was destroyed before it set a value.
    return future.get();
  } catch (const std::future_error&) {
    return fail("Failed to take the save lock: the runtime is shutting down");
  }
}

size_t SaveCoordinator::size() const {
  MutexLock lock(mu_);
  return locks_.size();
}

}  // namespace tw
