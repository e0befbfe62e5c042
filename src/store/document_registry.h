// Grants of documents to windows. The page names a file only by its handle (document id and
// generation); every command sends the handle back and the registry authorises it against the grant
// and against the file as it is on disk now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/mutex.h"
#include "common/result.h"
#include "files/text_format.h"
#include "platform/bridge.h"
#include "store/paths.h"
#include "store/storage.h"

namespace tw {

enum class DocumentOperation : std::uint8_t { kRead = 0, kWrite = 1, kManage = 2 };

struct DocumentPermissions {
  bool can_read = true;
  bool can_write = true;
  bool can_manage = false;
};

// What every issuing road grants: read and write, and manage exactly for vellums.
DocumentPermissions permissions_for_source(DocumentSource source);

struct DocumentGrant {
  std::string window_label;
  std::string document_id;  // UUID v7, equal to its key in `grants`
  std::filesystem::path canonical_path;
  std::uint64_t generation = 1;  // raised only by renaming a vellum
  std::optional<files::LineEnding> line_ending;  // detected by the last read; none before
  files::TextEncoding encoding = files::TextEncoding::kUtf8;  // meaningful only with `line_ending`
  DocumentSource source = DocumentSource::kLocal;
  DocumentPermissions permissions;
  bool exists = false;  // the file existed at issue, or was written through the grant since
};

// A copy of a grant without its window label, taken under the lock; it does not follow later changes.
struct AuthorizedDocument {
  std::string document_id;
  std::filesystem::path canonical_path;
  std::uint64_t generation = 1;
  std::optional<files::LineEnding> line_ending;
  files::TextEncoding encoding = files::TextEncoding::kUtf8;
  DocumentSource source = DocumentSource::kLocal;
  DocumentPermissions permissions;
  bool exists = false;
};

AuthorizedDocument authorized_copy(const DocumentGrant& grant);

struct DocumentDescriptor {
  std::string document_id;
  std::uint64_t generation = 1;
  std::string display_path;
  std::string file_name;
  DocumentSource source = DocumentSource::kLocal;
  bool writable = true;
};

struct WindowPathKey {
  std::string window_label;
  std::filesystem::path canonical_path;
  bool operator==(const WindowPathKey&) const = default;
};

struct WindowPathKeyHash {
  size_t operator()(const WindowPathKey& k) const {
    return std::hash<std::string>()(k.window_label) * 31 + std::filesystem::hash_value(k.canonical_path);
  }
};

// The shared registry of grants. Its lock is its own, held only inside these operations and never across
// file-system, database or event work; `path_index` stays in step with `grants` inside them.
class DocumentRegistry {
 public:
  // REQUIRES: `canonical_path` is already canonical. Re-registering the same window and file keeps the id,
  // generation and read format, takes the new source and permissions, and never clears `exists`.
  AuthorizedDocument register_document(const std::string& window_label, const std::filesystem::path& canonical_path,
                                       DocumentSource source, DocumentPermissions permissions, bool exists)
      TW_EXCLUDES(mu_);

  // A copy of the grant when it belongs to the window and carries the generation.
  std::optional<AuthorizedDocument> find_usable(const std::string& window_label, const std::string& document_id,
                                                std::uint64_t generation) TW_EXCLUDES(mu_);

  // True when the grant exists and belongs to the window.
  bool is_granted_to(const std::string& document_id, const std::string& window_label) TW_EXCLUDES(mu_);

  // True when the window holds a grant for this canonical path.
  bool has_path_grant(const std::string& window_label, const std::filesystem::path& canonical_path) TW_EXCLUDES(mu_);

  // After a write through the grant: it takes the file's resolved path and counts as existing. None when
  // the grant is gone.
  std::optional<AuthorizedDocument> confirm_written(const std::string& document_id,
                                                    const std::filesystem::path& resolved_path) TW_EXCLUDES(mu_);

  // The granted file vanished: the grant counts as not existing, so a write recreates it. False (nothing
  // changed) when the grant is gone or has moved from `expected_path` meanwhile.
  bool mark_missing(const std::string& document_id, const std::filesystem::path& expected_path) TW_EXCLUDES(mu_);

  // A read found the file's line ending and encoding; recorded only while the grant is still the
  // window's at that generation (a rename meanwhile makes the read's format stale).
  void record_read_format(const std::string& window_label, const std::string& document_id, std::uint64_t generation,
                          files::LineEnding line_ending, files::TextEncoding encoding) TW_EXCLUDES(mu_);

  // A vellum was renamed to `new_path` (canonical): the grant moves there, counts as existing and its
  // generation rises (saturating), so handles of the old name stop working.
  std::optional<AuthorizedDocument> move_renamed_grant(const std::string& window_label, const std::string& document_id,
                                                       std::uint64_t generation, const std::filesystem::path& new_path)
      TW_EXCLUDES(mu_);

  // Removes the window's grant; another window's grant, or none, is left alone.
  void revoke(const std::string& window_label, const std::string& document_id) TW_EXCLUDES(mu_);

  // For tests: a copy of the grant, the number of grants, and a grant put in place whole (states that
  // take too long to reach otherwise, such as a generation at its limit).
  std::optional<DocumentGrant> grant_copy(const std::string& document_id) TW_EXCLUDES(mu_);
  std::size_t grant_count() TW_EXCLUDES(mu_);
  void replace_grant_for_test(const DocumentGrant& grant) TW_EXCLUDES(mu_);

 private:
  DocumentGrant* find_usable_locked(const std::string& window_label, const std::string& document_id,
                                    std::uint64_t generation) TW_REQUIRES(mu_);

  Mutex mu_;
  std::unordered_map<std::string, DocumentGrant> grants_ TW_GUARDED_BY(mu_);
  // At most one grant per window and file: a second request for both finds the first grant here.
  std::unordered_map<WindowPathKey, std::string, WindowPathKeyHash> path_index_ TW_GUARDED_BY(mu_);
};

// A grant for an existing file.
Result<AuthorizedDocument> issue_document_grant(DocumentRegistry& registry, const std::string& window_label,
                                                const std::filesystem::path& path, DocumentSource source,
                                                DocumentPermissions permissions);

// A grant for a file about to be created.
Result<AuthorizedDocument> register_document_path(DocumentRegistry& registry, const std::string& window_label,
                                                  const std::filesystem::path& path, DocumentSource source,
                                                  DocumentPermissions permissions);

// The grant must exist, belong to the window, carry the generation and allow the operation, and its
// file must still resolve to the stored path.
Result<AuthorizedDocument> authorize_document(DocumentRegistry& registry, const std::string& window_label,
                                              const std::string& document_id, std::uint64_t generation,
                                              DocumentOperation operation);

// A vellum must lie strictly inside the notes folder in force; a local document passes.
Status ensure_within_notes_root(const AppStorage& storage, const AuthorizedDocument& document);

Result<AuthorizedDocument> authorize_managed_document(const AppStorage& storage, DocumentRegistry& registry,
                                                      const std::string& window_label, const std::string& document_id,
                                                      std::uint64_t generation, DocumentOperation operation);

// authorize_managed_document, then the document's tracked row must exist with the grant's source.
Result<AuthorizedDocument> resolve_tracked_document(const AppStorage& storage, DocumentRegistry& registry,
                                                    const std::string& window_label, const std::string& document_id,
                                                    std::uint64_t generation, DocumentOperation operation);

// After a write through the grant: the grant takes the file's resolved path and counts as existing.
Result<AuthorizedDocument> revalidate_document_grant(DocumentRegistry& registry, const std::string& window_label,
                                                     const std::string& document_id, std::uint64_t generation);

DocumentDescriptor document_descriptor_from_grant(const AuthorizedDocument& document);

// {documentId, generation, displayPath, fileName, source, writable} as a command's answer.
Json serialize_document_descriptor(const DocumentDescriptor& descriptor);
// Writes the same object into `out`, for answers that carry a descriptor inside.
void write_document_descriptor_fields(const DocumentDescriptor& descriptor, Json& out);

}  // namespace tw
