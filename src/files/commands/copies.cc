/*
 * Copies a document's file and hands the calling window a grant for the copy. Control runs from
 * the two command wrappers into `duplicate`, which authorizes the source, chooses folder and name,
 * registers the target path, and only then has the bytes copied on the blocking pool. Tracking,
 * revalidating the grant and announcing the change follow once the file exists. The name helpers
 * merely propose a free name; the exclusive open in `copy_document_file` is what settles whether
 * it can be used.
 */
#include "files/commands/copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/atomic_write.h"
#include "files/commands/document_command_support.h"
#include "store/document_registry.h"
#include "store/notes_root.h"
#include "store/paths.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace tw::files {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBufferBytes = 8'192;

// Takes the error number by value, so callers must read `errno` before running anything that could
// change it.
std::string system_error_text(int err) { return std::strerror(err); }

// Both parts are views into the name that was split and must not outlive it.
struct SplitName {
  std::string_view stem;
  std::string_view extension;  // from the last "." on; a leading "." splits too
};

// "a.tar.gz" splits into "a.tar" and ".gz", ".env" into an empty stem and ".env"; a name without a
// dot is all stem.
SplitName split_copy_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// Empty text is refused, so a stem ending in a bare "-copy-" does not count as numbered.
bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Owns one descriptor and closes it on scope exit. Copying is deleted because two owners would
// close the same number twice. A negative number from a failed open may be held and is not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call do nothing, so an early close can be followed by the destructor.
    fd_ = -1;
  }

 private:
  int fd_;
};

// Copies from the current offsets until a read returns 0, the end of the file. Interrupted reads
// are retried here, while `write_all` deals with short writes. Errors carry the bare system text;
// the caller adds the prefix.
Status copy_bytes(int from, int to) {
  char buffer[kCopyBufferBytes];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (got == 0) return {};
    if (auto s = write_all(to, std::string_view(buffer, static_cast<std::size_t>(got))); !s) return s;
  }
}

// A private file stays private when copied, and the copy is always its owner's to edit.
mode_t copy_mode(mode_t document_mode) {
  // Execute and set-id bits are dropped: 0755 becomes 0644. A read-only 0444 becomes 0644 as well,
  // through the added owner bit.
  return (document_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) | S_IWUSR;
}

struct CopyRule {
  const char* command;
  bool into_notes_folder;  // the copy becomes a vellum in the notes folder; only local files qualify
};

// The rule is taken by value so that it lives in the coroutine's frame; the wrappers pass a
// temporary that is gone by the time the task resumes. `app` and `req` are references and must
// outlive the task.
Task<Answer> duplicate(App& app, Request& req, CopyRule rule) {
  auto handle = read_document_handle(rule.command, req);
  if (!handle) co_return Answer::error(handle.error());
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) co_return Answer::error(kStoreUnavailable);
  const std::string& window = req.window;

  auto document = resolve_tracked_document(*storage, *registry, window, handle->document_id, handle->generation,
                                           DocumentOperation::kRead);
  if (!document) co_return Answer::error(document.error());
  const fs::path source_path = document->canonical_path;
  if (rule.into_notes_folder && document->source != DocumentSource::kLocal)
    co_return Answer::error("Only local files can be duplicated into vellums.");
  // Checked just for a copy beside the original, since the other command replaces the folder with
  // the notes folder below.
  if (!rule.into_notes_folder && !source_path.has_parent_path())
    co_return Answer::error("File has no parent directory.");
  if (!source_path.has_filename()) co_return Answer::error("File has no name.");
  const std::string name = lossy_path_text(source_path.filename());

  fs::path folder = source_path.parent_path();
  DocumentSource copy_source = document->source;
  if (rule.into_notes_folder) {
    auto notes = ensure_notes_root_dir(*storage, true);
    if (!notes) co_return Answer::error(notes.error());
    folder = *notes;
    copy_source = DocumentSource::kVellums;
  }
  // The grant is made before the file exists. From here on the registry's canonical path is used,
  // so copying and tracking work on the same path as the grant.
  auto copy = register_document_path(*registry, window, unique_copy_path(folder, copy_file_name(name)), copy_source,
                                     permissions_for_source(copy_source));
  if (!copy) co_return Answer::error(copy.error());
  const fs::path target = copy->canonical_path;

  // The lambda refers to locals of this frame, which stay alive because the task is awaited before
  // they go out of scope.
  auto copying = app.runtime().blocking("duplicate task", [&] { return copy_document_file(source_path, target); });
  auto copied = co_await copying;
  if (!copied) co_return Answer::error(task_failure("Duplicate task failed: ", copied.error()));
  // Two layers of failure: the outer result says whether the task ran, the inner one whether the
  // copy succeeded.
  if (!*copied) co_return Answer::error(copied->error());

  if (auto s = upsert_tracked_file(*storage, target, copy_source == DocumentSource::kLocal); !s)
    co_return Answer::error(s.error());
  // The grant was issued for a path with no file yet, so it is renewed now and the answer
  // describes the renewed one.
  auto refreshed = revalidate_document_grant(*registry, window, copy->document_id, copy->generation);
  if (!refreshed) co_return Answer::error(refreshed.error());
  emit_event_to_all(app.events(), kRecentUpdatedEvent);
  co_return Answer::ok(serialize_document_descriptor(document_descriptor_from_grant(*refreshed)));
}

Task<Answer> duplicate_file_command(App& app, Request& req) {
  return duplicate(app, req, {"duplicate_file", false});
}

Task<Answer> duplicate_local_file_as_vellum_command(App& app, Request& req) {
  return duplicate(app, req, {"duplicate_local_file_as_vellum", true});
}

constexpr Command kCommands[] = {
    async_command("duplicate_file", duplicate_file_command),
    async_command("duplicate_local_file_as_vellum", duplicate_local_file_as_vellum_command),
};

}  // namespace

std::span<const Command> copy_commands() { return kCommands; }

std::string copy_file_name(std::string_view name) {
  const SplitName split = split_copy_name(name);
  std::string_view base = split.stem;
  // "notes-copy-2.txt" has the stem "notes-copy-2": the marker is at 5, the digits start 6 further
  // on at 11, and the result is "notes-copy.txt".
  const std::size_t marker = base.rfind("-copy-");
  if (marker != std::string_view::npos && all_ascii_digits(base.substr(marker + 6))) {
    base = base.substr(0, marker);
  } else if (base.ends_with("-copy")) {
    base.remove_suffix(5);
  }
  return std::string(base) + "-copy" + std::string(split.extension);
}

// The result is a snapshot, as another process can take the name before the file is created. Any
// `stat` failure counts as free, a denied lookup included. With "notes-copy.txt" taken, the first
// try is "notes-copy-1.txt", a form `copy_file_name` strips again.
fs::path unique_copy_path(const fs::path& folder, std::string_view copy_name) {
  struct stat st {};
  fs::path candidate = folder / std::string(copy_name);
  if (::stat(candidate.c_str(), &st) != 0) return candidate;
  const SplitName split = split_copy_name(copy_name);
  for (unsigned long long n = 1;; ++n) {
    candidate = folder / (std::string(split.stem) + "-" + std::to_string(n) + std::string(split.extension));
    if (::stat(candidate.c_str(), &st) != 0) return candidate;
  }
}

Status copy_document_file(const fs::path& document, const fs::path& target) {
  // Non-blocking so that a FIFO swapped in after authorisation never holds the copy open.
  Descriptor from(::open(document.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (from.get() < 0) return fail("Failed to open authorized document: " + system_error_text(errno));
  struct stat st {};
  // Type and mode are read from the open descriptor, not the path, so they belong to the very file
  // whose bytes are copied.
  if (::fstat(from.get(), &st) != 0) return fail("Failed to open authorized document: " + system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("Failed to open authorized document: not a regular file");

  // An entry that appeared since the name was chosen, or a dangling link that counted as free,
  // makes this fail and is left untouched.
  Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, copy_mode(st.st_mode)));
  if (to.get() < 0) return fail("Failed to create duplicate: " + system_error_text(errno));
  // For use only after the exclusive open succeeded; before that, the unlink could remove a file
  // this call did not create.
  auto abandon = [&](const std::string& prefix, const std::string& cause) -> Status {
    to.close();
    (void)::unlink(target.c_str());
    return fail(prefix + cause);
  };
  // The umask may have taken the owner's write bit; the copy is an ordinary file for its owner.
  struct stat made {};
  // With a umask of 0277 a requested 0644 is created as 0400, and this makes it 0600. Failure is
  // ignored, since the open descriptor can still write.
  if (::fstat(to.get(), &made) == 0 && !(made.st_mode & S_IWUSR))
    (void)::fchmod(to.get(), (made.st_mode & 07777) | S_IWUSR);

  if (auto s = copy_bytes(from.get(), to.get()); !s) return abandon("Failed to copy file: ", s.error().message);
  // The error text is built before `abandon` runs, because its close and unlink may overwrite
  // `errno`.
  if (::fsync(to.get()) != 0) return abandon("Failed to flush duplicate: ", system_error_text(errno));
  return {};
}

}  // namespace tw::files
