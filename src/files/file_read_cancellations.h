// The cancel flag of each window's running file read. A window has at most one entry: the read it
// started last. The mutex is held only for the map operations, never across file work.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct FileReadCancellation {
  // Shared by the command, its blocking read and the map; set to true at most once, never reset.
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::uint64_t request_id = 0;
};

struct FileReadCancellations {
  std::mutex mu;
  std::unordered_map<std::string, FileReadCancellation> by_window;
};

// Registers a read of the window and answers its flag; the window's earlier read, if any, is
// cancelled and its entry replaced.
std::shared_ptr<std::atomic<bool>> begin_file_read(FileReadCancellations& reads, const std::string& window_label,
                                                   std::uint64_t request_id);

// Removes the window's entry only while it still belongs to this read: a newer read owns it otherwise.
void finish_file_read(FileReadCancellations& reads, const std::string& window_label, std::uint64_t request_id);

// Cancels whatever read the window started last and removes its entry; nothing when there is none.
void cancel_window_file_read(FileReadCancellations& reads, const std::string& window_label);

}  // namespace tw
