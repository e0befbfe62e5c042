// Shared objects of the application shell: external open, clipboard copies and the update flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/mutex.h"
#include "common/result.h"
#include "store/document_registry.h"

namespace tw {

using PathBatch = std::vector<std::filesystem::path>;

// What one batch of files from outside gave: the document to open and the counts the page reports.
struct ExternalOpenRequest {
  std::optional<DocumentDescriptor> document;
  uint64_t requested = 0;
  uint64_t accepted = 0;
  uint64_t newly_tracked = 0;
  uint64_t skipped = 0;
};

// Two independent queues: dropped files waiting for the drain task, and requests waiting for the page.
struct ExternalOpenState {
  Mutex drop_mu;
  std::deque<std::pair<std::string, PathBatch>> drops TW_GUARDED_BY(drop_mu);
  bool drain_scheduled TW_GUARDED_BY(drop_mu) = false;  // exactly while a drain task is scheduled or running

  Mutex request_mu;
  std::deque<ExternalOpenRequest> requests TW_GUARDED_BY(request_mu);
};

// One window's large copy in progress.
struct PendingClipboardCopy {
  std::string copy_id;
  std::string bytes;
  uint64_t next_index = 0;
};

// Large clipboard copies in progress: at most one per window. Its lock is its own.
class ClipboardCopyRegistry {
 public:
  // Adds one chunk to the window's copy (chunk 0 starts a new one); the whole copy's bytes once the
  // final chunk is in. Defined in app/clipboard_copy.cc.
  Result<std::optional<std::string>> accept_chunk(const std::string& window, const std::string& copy_id, uint64_t index,
                                                  std::string chunk, bool final) TW_EXCLUDES(mu_);
  // Drops the window's copy when it is still the one named.
  void cancel(const std::string& window, const std::string& copy_id) TW_EXCLUDES(mu_);
  // The chunk the window's copy waits for; none without a copy.
  std::optional<uint64_t> next_chunk_index(const std::string& window) TW_EXCLUDES(mu_);

 private:
  Mutex mu_;
  std::unordered_map<std::string, PendingClipboardCopy> copies_ TW_GUARDED_BY(mu_);
};

// 0 idle, 1 checking, 2 installing; set by compare-and-swap.
struct UpdateOperationState {
  std::atomic<uint8_t> state{0};
};

}  // namespace tw
