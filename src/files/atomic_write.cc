#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "files/encode.h"
#include "files/fault_injection.h"
#include "files/stale_temp_files.h"

namespace tw::files {

namespace {

std::atomic<std::uint64_t> temp_file_counter{0};

std::function<void()>& before_exclusive_move_hook() {
  static std::function<void()> hook;
  return hook;
}

std::string system_error_text(int err) { return std::strerror(err); }

// Read once: umask(2) can only be read by setting it, which would race with other threads'
// file creation, so the kernel's own report is preferred.
mode_t process_umask() {
  static const mode_t value = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
  }();
  return value;
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = injected_fault(FaultCall::kWrite) ? -1 : ::write(fd, p, std::min<std::size_t>(left, std::size_t{1} << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

struct TempFile {
  std::string path;
  int fd;
};

Result<TempFile> create_temp_file(const std::string& path) {
  for (int attempt = 0; attempt < kTempFileAttempts; ++attempt) {
    std::string temp = temp_file_path(path, temp_file_counter.fetch_add(1));
    int fd = injected_fault(FaultCall::kCreate) ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{std::move(temp), fd};
    if (errno != EEXIST) return fail("Failed to create temp file: " + system_error_text(errno));
  }
  return fail("Failed to create temp file: could not allocate a unique temporary file");
}

// The target's owner (where permitted) and mode, or the mode of a new file.
int apply_permissions(int fd, const struct stat* target) {
  if (injected_fault(FaultCall::kPermissions)) return -1;
  if (target == nullptr) return ::fchmod(fd, 0666 & ~process_umask());
  if (target->st_uid != ::geteuid() || target->st_gid != ::getegid()) {
    if (::fchown(fd, target->st_uid, target->st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), target->st_gid);
  }
  return ::fchmod(fd, target->st_mode & 07777);
}

// Creates the parent folders and a flushed temporary file holding `bytes`; answers its path.
Result<std::string> write_temp_file(const std::string& path, std::string_view bytes, const struct stat* target) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return fail("Save path must have a parent directory.");
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail("Failed to create directory: " + ec.message());
  sweep_folder_once(parent);

  Result<TempFile> temp = create_temp_file(path);
  if (!temp) return fail(temp.error());
  auto abandon = [&](const std::string& cause) -> Result<std::string> {
    ::close(temp->fd);
    ::unlink(temp->path.c_str());
    return fail("Failed to write temp file: " + cause);
  };
  // Permissions go on before the content, so the text is never readable more widely than the target.
  if (apply_permissions(temp->fd, target) != 0) return abandon(system_error_text(errno));
  if (Status written = write_all(temp->fd, bytes); !written) return abandon(written.error().message);
  if (injected_fault(FaultCall::kSync) || ::fsync(temp->fd) != 0) return abandon(system_error_text(errno));
  // Linux releases the descriptor even when close fails, so an injected failure still closes it.
  int err = ::close(temp->fd) != 0 ? errno : 0;
  if (injected_fault(FaultCall::kClose)) err = errno;
  if (err != 0) {
    ::unlink(temp->path.c_str());
    return fail("Failed to write temp file: " + system_error_text(err));
  }
  return std::move(temp->path);
}

// Makes the rename itself durable. Some file systems refuse fsync on folders; the move has
// happened either way, so that is not reported.
void sync_parent_folder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (injected_fault(FaultCall::kFolderSync)) return;
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A target the user may not write is refused rather than swapped out through the folder's rights.
// Root passes access(2) for every file, so the owner's write bit is checked as well.
Status check_target_writable(const std::string& path, const struct stat& st) {
  if ((st.st_mode & S_IWUSR) == 0) return fail("Failed to replace file: the file is read-only");
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return fail("Failed to replace file: " + system_error_text(errno));
  }
  return {};
}

}  // namespace

std::string temp_file_path(const std::string& path, std::uint64_t counter) {
  std::filesystem::path p(path);
  std::string name = p.filename().string();
  if (name.empty()) name = "file";
  std::string temp_name = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter) + ".tmp";
  return (p.parent_path() / temp_name).string();
}

Status replace_file(const std::string& temp_path, const std::string& target) {
  if (injected_fault(FaultCall::kMove) || ::rename(temp_path.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
  return {};
}

Status link_then_unlink(const std::string& temp_path, const std::string& target) {
  if (::link(temp_path.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
  (void)::unlink(temp_path.c_str());
  return {};
}

Status move_file_no_replace(const std::string& temp_path, const std::string& target) {
  if (injected_fault(FaultCall::kMove)) return fail(system_error_text(errno));
  if (::renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EINVAL || errno == ENOSYS) return link_then_unlink(temp_path, target);
  return fail(system_error_text(errno));
}

void set_before_exclusive_move_hook(std::function<void()> hook) { before_exclusive_move_hook() = std::move(hook); }

namespace {

// The bytes to write: UTF-8 text with LF breaks is written as it stands, without a copy of a text
// that can be hundreds of megabytes; any other format is encoded into a buffer of its own.
struct DocumentBytes {
  std::string_view text;
  std::optional<std::string> encoded;
  std::string_view view() const { return encoded ? std::string_view(*encoded) : text; }
};

Result<DocumentBytes> document_bytes(std::string_view text, LineEnding line_ending, TextEncoding encoding) {
  if (line_ending == LineEnding::kLf && encoding == TextEncoding::kUtf8) return DocumentBytes{text, std::nullopt};
  Result<std::string> encoded = encode_document_text(text, line_ending, encoding);
  if (!encoded) return fail(encoded.error());
  return DocumentBytes{text, std::move(encoded).value()};
}

}  // namespace

Status save_text_file_atomic(const std::string& path, std::string_view text, LineEnding line_ending,
                             TextEncoding encoding) {
  Result<DocumentBytes> bytes = document_bytes(text, line_ending, encoding);
  if (!bytes) return fail(bytes.error());

  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail("Failed to inspect save target: " + system_error_text(errno));
  if (exists) {
    if (!S_ISREG(st.st_mode)) return fail("Save target exists and is not a regular file.");
    if (Status writable = check_target_writable(path, st); !writable) return writable;
  }

  Result<std::string> temp = write_temp_file(path, bytes->view(), exists ? &st : nullptr);
  if (!temp) return fail(temp.error());
  if (Status moved = replace_file(*temp, path); !moved) {
    ::unlink(temp->c_str());
    return fail("Failed to replace file: " + moved.error().message);
  }
  sync_parent_folder(path);
  return {};
}

Status create_text_file_exclusive(const std::string& path, std::string_view text, LineEnding line_ending,
                                  TextEncoding encoding) {
  Result<DocumentBytes> bytes = document_bytes(text, line_ending, encoding);
  if (!bytes) return fail(bytes.error());

  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return fail("A file already exists at the new document path.");
  if (errno != ENOENT) return fail("Failed to inspect new document path: " + system_error_text(errno));

  Result<std::string> temp = write_temp_file(path, bytes->view(), nullptr);
  if (!temp) return fail(temp.error());
  if (before_exclusive_move_hook()) before_exclusive_move_hook()();
  if (Status moved = move_file_no_replace(*temp, path); !moved) {
    ::unlink(temp->c_str());
    return fail("Failed to create document: " + moved.error().message);
  }
  sync_parent_folder(path);
  return {};
}

}  // namespace tw::files
