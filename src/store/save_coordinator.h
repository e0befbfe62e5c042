// The per-file save lock: every writer of a file holds it from its last authorisation until its write
// and the bookkeeping after it are done, so two writes of one file never overlap. It is the only lock
// held across file work, and it is asynchronous: a task waiting for it holds no thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/mutex.h"
#include "common/result.h"
#include "platform/async_mutex.h"
#include "platform/runtime.h"
#include "platform/task.h"

namespace tw {

// A document's canonical path (equal when the components are equal; letter case counts), or the label
// of a window whose untitled document has no file yet. A path key never equals a label key.
class SaveKey {
 public:
  static SaveKey for_path(const std::filesystem::path& canonical_path);
  static SaveKey for_label(std::string window_label);

  bool operator==(const SaveKey&) const = default;
  size_t hash() const { return std::hash<std::string>()(text_) ^ static_cast<size_t>(is_label_); }

 private:
  SaveKey(bool is_label, std::string text) : is_label_(is_label), text_(std::move(text)) {}
  bool is_label_ = false;
  std::string text_;
};

// Holds one file's save lock; dropping it (however the holder ends) hands the lock to the next writer.
class SaveGuard {
 public:
  SaveGuard() = default;
  SaveGuard(std::shared_ptr<AsyncMutex> lock, AsyncMutex::Guard guard)
      : lock_(std::move(lock)), guard_(std::move(guard)) {}
  bool owns() const { return guard_.owns(); }
  void release() {
    guard_.release();
    lock_.reset();
  }

 private:
  std::shared_ptr<AsyncMutex> lock_;  // declared first: outlives the guard that unlocks it
  AsyncMutex::Guard guard_;
};

class SaveCoordinator {
 public:
  explicit SaveCoordinator(Runtime& runtime) : runtime_(&runtime) {}

  // The key's lock, created when no writer holds it. The map keeps only weak handles: a lock lives as
  // long as some writer holds it, and entries of finished writers are purged on the next call.
  std::shared_ptr<AsyncMutex> save_lock_map_get(const SaveKey& key);
  std::shared_ptr<AsyncMutex> save_lock_for_path(const std::filesystem::path& canonical_path);
  std::shared_ptr<AsyncMutex> save_lock_for_key(const std::string& window_label);

  // co_await lock_save_mutex(handle): waits in arrival order without holding a thread.
  static Task<SaveGuard> lock_save_mutex(std::shared_ptr<AsyncMutex> lock);
  // co_await coordinator.lock(key): the two steps above.
  Task<SaveGuard> lock(SaveKey key);

  // For the autosave worker thread, which is no task: blocks the calling thread until it holds the lock.
  // REQUIRES: not called from a task or a runtime thread. Fails only when the runtime is shutting down.
  Result<SaveGuard> lock_blocking(const SaveKey& key);

  // Entries in the map, live or not yet purged.
  size_t size() const;

 private:
  struct KeyHash {
    size_t operator()(const SaveKey& k) const { return k.hash(); }
  };

  Runtime* runtime_;
  mutable Mutex mu_;  // held for the purge, lookup and insertion only, never while a lock is awaited
  std::unordered_map<SaveKey, std::weak_ptr<AsyncMutex>, KeyHash> locks_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
