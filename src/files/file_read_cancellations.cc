/*
 * Tracks the latest file read per window: beginning one cancels and replaces the earlier, and
 * finishing or cancelling removes the entry.
 */
#include "files/file_read_cancellations.h"

namespace tw {

std::shared_ptr<std::atomic<bool>> begin_file_read(FileReadCancellations& reads, const std::string& window_label,
                                                   std::uint64_t request_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(reads.mu);
  // An existing entry is left untouched here, so its old flag can still be set before it is
  // overwritten.
  auto [it, inserted] = reads.by_window.try_emplace(window_label, FileReadCancellation{flag, request_id});
  if (!inserted) {
    it->second.cancelled->store(true);
    it->second = FileReadCancellation{flag, request_id};
  }
  return flag;
}

void finish_file_read(FileReadCancellations& reads, const std::string& window_label, std::uint64_t request_id) {
  std::lock_guard lock(reads.mu);
  auto it = reads.by_window.find(window_label);
  // If read 1 finishes after read 2 began, the ids differ and read 2 stays cancellable.
  if (it != reads.by_window.end() && it->second.request_id == request_id) reads.by_window.erase(it);
}

void cancel_window_file_read(FileReadCancellations& reads, const std::string& window_label) {
  std::lock_guard lock(reads.mu);
  auto it = reads.by_window.find(window_label);
  if (it == reads.by_window.end()) return;
  it->second.cancelled->store(true);
  reads.by_window.erase(it);
}

}  // namespace tw
