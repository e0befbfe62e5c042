// File-system steps shared by preview images and relative links: paths the page chose are decoded,
// resolved and checked here before anything is read or handed to the desktop.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw::markdown {

// The part before the first "?" or "#".
std::string_view cut_query_and_fragment(std::string_view reference);

// Percent-decoded bytes, or none when they are not UTF-8.
std::optional<std::string> decode_path_reference(std::string_view reference);

// Rooted ("/x", "\x") or carrying a drive with a root ("C:\x", "C:/x"): never relative to a document.
bool is_absolute_reference(std::string_view path);

// The system's text for an errno value.
std::string system_error_text(int err);

// Every link resolved; fails with the system's text.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when `path` is `folder` or lies below it, compared component by component.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// An owned file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
  FileHandle& operator=(FileHandle&&) = delete;
  ~FileHandle();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens the checked entry for reading without following a link and without blocking on a FIFO or
// device, then requires the open file to be that same regular file (device and inode of `checked`).
// Failures: "Failed to open authorized document: " + cause.
Result<FileHandle> open_checked_file(const std::filesystem::path& path, const struct stat& checked);

}  // namespace tw::markdown
