/*
 * Records which window may use which file, and decides whether a handle sent back by the page
 * still works. The registry's methods touch only its two maps under one mutex and hand out copies,
 * so no caller keeps a pointer to a grant after the lock is released. The free functions add the
 * slow checks outside that lock: authorize_document tests the grant and the disk,
 * authorize_managed_document adds the notes folder, and resolve_tracked_document adds the database
 * row. Their result therefore describes the moment of the check, and a grant may change or vanish
 * right afterwards.
 */
#include "store/document_registry.h"

#include <limits>

#include "common/uuid.h"
#include "store/notes_root.h"
#include "store/tracked_files.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

// Shared by several refusals: an unknown id, another window's grant, an outdated generation, and a
// path that now resolves elsewhere. The page cannot tell these apart from the text.
constexpr const char* kInvalidOrExpired = "Document authorization is invalid or expired.";

bool allows(const DocumentPermissions& p, DocumentOperation operation) {
  switch (operation) {
    case DocumentOperation::kRead: return p.can_read;
    case DocumentOperation::kWrite: return p.can_write;
    case DocumentOperation::kManage: return p.can_manage;
  }
  // Reached only by a value outside the enum, which is refused. Leaving out a default case lets
  // the compiler warn when a new operation is not handled above.
  return false;
}

}  // namespace

DocumentPermissions permissions_for_source(DocumentSource source) {
  // The values stand in the order read, write, manage.
  return {true, true, source == DocumentSource::kVellums};
}

AuthorizedDocument authorized_copy(const DocumentGrant& g) {
  // The initialisers are positional, so their order must follow the fields of AuthorizedDocument.
  // A field added there in the middle has to be added here at the same place.
  return {g.document_id, g.canonical_path, g.generation, g.line_ending, g.encoding, g.source, g.permissions, g.exists};
}

// Points into grants_, so the result may be used only while the caller still holds the lock. Id,
// window and generation must all match, and a miss on any of them looks the same to the caller.
DocumentGrant* DocumentRegistry::find_usable_locked(const std::string& window_label, const std::string& document_id,
                                                    std::uint64_t generation) {
  auto it = grants_.find(document_id);
  if (it == grants_.end()) return nullptr;
  DocumentGrant& grant = it->second;
  if (grant.window_label != window_label || grant.generation != generation) return nullptr;
  return &grant;
}

AuthorizedDocument DocumentRegistry::register_document(const std::string& window_label, const fs::path& canonical_path,
                                                       DocumentSource source, DocumentPermissions permissions,
                                                       bool exists) {
  MutexLock lock(mu_);
  WindowPathKey key{window_label, canonical_path};
  // Finds an earlier grant by window and path, so opening one file twice in a window gives the
  // same id both times, while a second window gets an id of its own. If the index leads to an id
  // that has no grant, the code falls through and the new grant takes over that index entry.
  if (auto indexed = path_index_.find(key); indexed != path_index_.end()) {
    if (auto it = grants_.find(indexed->second); it != grants_.end()) {
      DocumentGrant& grant = it->second;
      grant.source = source;
      grant.permissions = permissions;
      grant.exists = grant.exists || exists;
      return authorized_copy(grant);
    }
  }
  DocumentGrant grant;
  grant.window_label = window_label;
  grant.document_id = new_uuid_v7();
  grant.canonical_path = canonical_path;
  grant.source = source;
  grant.permissions = permissions;
  grant.exists = exists;
  path_index_[std::move(key)] = grant.document_id;
  // Copied before the grant is moved into the map, as its strings are no longer usable after that.
  AuthorizedDocument copy = authorized_copy(grant);
  // Naming the id and moving the grant in one call works because std::pair initialises its key
  // before its value.
  grants_.emplace(grant.document_id, std::move(grant));
  return copy;
}

std::optional<AuthorizedDocument> DocumentRegistry::find_usable(const std::string& window_label,
                                                                const std::string& document_id,
                                                                std::uint64_t generation) {
  MutexLock lock(mu_);
  const DocumentGrant* grant = find_usable_locked(window_label, document_id, generation);
  return grant ? std::optional(authorized_copy(*grant)) : std::nullopt;
}

bool DocumentRegistry::is_granted_to(const std::string& document_id, const std::string& window_label) {
  MutexLock lock(mu_);
  auto it = grants_.find(document_id);
  // The generation is deliberately not asked for: the question is whether the window still holds
  // the document at all, under whatever name.
  return it != grants_.end() && it->second.window_label == window_label;
}

bool DocumentRegistry::has_path_grant(const std::string& window_label, const fs::path& canonical_path) {
  MutexLock lock(mu_);
  return path_index_.contains(WindowPathKey{window_label, canonical_path});
}

std::optional<AuthorizedDocument> DocumentRegistry::confirm_written(const std::string& document_id,
                                                                    const fs::path& resolved_path) {
  MutexLock lock(mu_);
  auto it = grants_.find(document_id);
  if (it == grants_.end()) return std::nullopt;
  // The generation stays the same, unlike after a rename, so the handle the page holds goes on
  // working after a save.
  it->second.canonical_path = resolved_path;
  it->second.exists = true;
  return authorized_copy(it->second);
}

bool DocumentRegistry::mark_missing(const std::string& document_id, const fs::path& expected_path) {
  MutexLock lock(mu_);
  auto it = grants_.find(document_id);
  // The caller looked at the disk without this lock. If it saw a.md vanish while a rename moved
  // the grant to b.md, the paths differ here and b.md is not marked missing.
  if (it == grants_.end() || it->second.canonical_path != expected_path) return false;
  // From now on authorize_document checks a write as one to a new file, while a read still demands
  // that the file is there and fails.
  it->second.exists = false;
  return true;
}

void DocumentRegistry::record_read_format(const std::string& window_label, const std::string& document_id,
                                          std::uint64_t generation, files::LineEnding line_ending,
                                          files::TextEncoding encoding) {
  MutexLock lock(mu_);
  DocumentGrant* grant = find_usable_locked(window_label, document_id, generation);
  if (!grant) return;
  // Both fields are set under the same lock, because the presence of a line ending is what tells
  // readers such as activation_format that the encoding was detected too.
  grant->line_ending = line_ending;
  grant->encoding = encoding;
}

std::optional<AuthorizedDocument> DocumentRegistry::move_renamed_grant(const std::string& window_label,
                                                                       const std::string& document_id,
                                                                       std::uint64_t generation,
                                                                       const fs::path& new_path) {
  MutexLock lock(mu_);
  DocumentGrant* grant = find_usable_locked(window_label, document_id, generation);
  if (!grant) return std::nullopt;
  // The old index entry must go before the path changes, since its key is built from the old path.
  // It is erased only if it leads to this document, as another grant may own it by now.
  auto indexed = path_index_.find(WindowPathKey{window_label, grant->canonical_path});
  if (indexed != path_index_.end() && indexed->second == document_id) path_index_.erase(indexed);
  grant->canonical_path = new_path;
  grant->exists = true;
  // A rename takes generation 1 to 2, after which a handle that still says 1 fails in
  // find_usable_locked. At the largest value the number stays put instead of wrapping to 0.
  if (grant->generation < std::numeric_limits<std::uint64_t>::max()) ++grant->generation;
  // Assignment also replaces an index entry that is already there for the new path, so a later
  // registration of that path finds this document.
  path_index_[WindowPathKey{window_label, grant->canonical_path}] = document_id;
  return authorized_copy(*grant);
}

void DocumentRegistry::revoke(const std::string& window_label, const std::string& document_id) {
  MutexLock lock(mu_);
  auto it = grants_.find(document_id);
  // An unknown id and another window's grant both end here without a report, so revoking twice
  // does no harm.
  if (it == grants_.end() || it->second.window_label != window_label) return;
  // The index entry may already lead to another grant (a refresh moves a grant without re-indexing it).
  auto indexed = path_index_.find(WindowPathKey{window_label, it->second.canonical_path});
  if (indexed != path_index_.end() && indexed->second == document_id) path_index_.erase(indexed);
  // Comes last, because the index key above is built from the grant that this line destroys.
  grants_.erase(it);
}

std::optional<DocumentGrant> DocumentRegistry::grant_copy(const std::string& document_id) {
  MutexLock lock(mu_);
  auto it = grants_.find(document_id);
  return it == grants_.end() ? std::nullopt : std::optional(it->second);
}

std::size_t DocumentRegistry::grant_count() {
  MutexLock lock(mu_);
  return grants_.size();
}

// Replaces only the grant and leaves path_index_ alone. Registering the same path afterwards finds
// this grant only if the index already led to its id.
void DocumentRegistry::replace_grant_for_test(const DocumentGrant& grant) {
  MutexLock lock(mu_);
  grants_.insert_or_assign(grant.document_id, grant);
}

Result<AuthorizedDocument> issue_document_grant(DocumentRegistry& registry, const std::string& window_label,
                                                const fs::path& path, DocumentSource source,
                                                DocumentPermissions permissions) {
  // The resolved path is what gets registered, so two spellings that resolve to the same path
  // share one grant within a window.
  auto canonical = validate_existing_document_path(path);
  if (!canonical) return fail(canonical.error());
  return registry.register_document(window_label, *canonical, source, permissions, true);
}

Result<AuthorizedDocument> register_document_path(DocumentRegistry& registry, const std::string& window_label,
                                                  const fs::path& path, DocumentSource source,
                                                  DocumentPermissions permissions) {
  auto resolved = validate_new_document_path(path);
  if (!resolved) return fail(resolved.error());
  // Registered as not existing, so the first write is authorised by checking that the path can
  // take a new file. Once confirm_written has run, later writes need the existing file instead. If
  // the window already has a grant marked as existing for this path, the false passed here does
  // not reset it.
  return registry.register_document(window_label, *resolved, source, permissions, false);
}

Result<AuthorizedDocument> authorize_document(DocumentRegistry& registry, const std::string& window_label,
                                              const std::string& document_id, std::uint64_t generation,
                                              DocumentOperation operation) {
  auto usable = registry.find_usable(window_label, document_id, generation);
  if (!usable) return fail(kInvalidOrExpired);
  AuthorizedDocument copy = std::move(*usable);
  // Tested before the disk is looked at, so a forbidden operation gets its own message whatever
  // state the file is in. Asking to manage a local document ends here if it has the permissions
  // from permissions_for_source.
  if (!allows(copy.permissions, operation)) return fail("This document grant does not allow that operation.");
  // A file not written yet must still be free; every other use needs the file that was granted.
  auto resolved = operation == DocumentOperation::kWrite && !copy.exists
                      ? validate_new_document_path(copy.canonical_path)
                      : validate_existing_document_path(copy.canonical_path);
  if (!resolved) return fail(resolved.error());
  // The grant covers the location it was issued for, not whatever the path leads to today. If a
  // folder on the way has become a link to somewhere else, the path resolves differently and the
  // handle is refused.
  if (paths_differ(*resolved, copy.canonical_path)) return fail(kInvalidOrExpired);
  return copy;
}

Status ensure_within_notes_root(const AppStorage& storage, const AuthorizedDocument& document) {
  if (document.source == DocumentSource::kLocal) return {};
  // Only tested against the folder, never creating it: a vellum cannot lie inside a folder that is missing.
  auto root = ensure_notes_root_dir(storage, false);
  if (!root) return fail(root.error());
  auto inside = path_is_within(document.canonical_path, *root);
  if (!inside) return fail(inside.error());
  // The second test excludes the folder itself: with a root of /notes, the file /notes/a.md passes
  // but /notes does not.
  if (!*inside || !paths_differ(document.canonical_path, *root))
    return fail("Managed document escaped the authorized notes root.");
  return {};
}

Result<AuthorizedDocument> authorize_managed_document(const AppStorage& storage, DocumentRegistry& registry,
                                                      const std::string& window_label, const std::string& document_id,
                                                      std::uint64_t generation, DocumentOperation operation) {
  auto document = authorize_document(registry, window_label, document_id, generation, operation);
  if (!document) return document;
  // Repeated at every authorisation rather than only when the grant is issued, so a vellum's grant
  // stops passing once its path lies outside the notes folder now in force.
  if (auto contained = ensure_within_notes_root(storage, *document); !contained) return fail(contained.error());
  return document;
}

Result<AuthorizedDocument> resolve_tracked_document(const AppStorage& storage, DocumentRegistry& registry,
                                                    const std::string& window_label, const std::string& document_id,
                                                    std::uint64_t generation, DocumentOperation operation) {
  auto document = authorize_managed_document(storage, registry, window_label, document_id, generation, operation);
  if (!document) return document;
  auto row = get_tracked_file(storage, document->canonical_path);
  if (!row) return fail(row.error());
  // The outer result says whether the lookup worked, and the optional inside says whether there is
  // a row. A database failure and an untracked file thus give different errors.
  if (!row->has_value()) return fail("Document is not tracked by Tarnwick.");
  auto source = parse_tracked_source((*row)->source);
  if (!source) return fail(source.error());
  // A row under the same path may carry another source than the one granted. The grant's source
  // decided its permissions and whether the folder check applied, so a mismatch is refused rather
  // than settled in favour of either side.
  if (*source != document->source) return fail("Tracked document source does not match its grant.");
  return document;
}

Result<AuthorizedDocument> revalidate_document_grant(DocumentRegistry& registry, const std::string& window_label,
                                                     const std::string& document_id, std::uint64_t generation) {
  auto usable = registry.find_usable(window_label, document_id, generation);
  if (!usable || !usable->permissions.can_write) return fail(kInvalidOrExpired);
  // Expects the file to be on disk already, so this has to follow the write and not precede it.
  auto resolved = validate_existing_document_path(usable->canonical_path);
  if (!resolved) return fail(resolved.error());
  // The lock was free during the disk check, so the grant may have been revoked in between. In
  // that case confirm_written finds nothing, and the caller gets the same error as for an unknown
  // handle.
  auto confirmed = registry.confirm_written(document_id, *resolved);
  if (!confirmed) return fail(kInvalidOrExpired);
  return std::move(*confirmed);
}

DocumentDescriptor document_descriptor_from_grant(const AuthorizedDocument& document) {
  // Path and name are texts for display, and the name's conversion may lose characters, so neither
  // should be turned back into a path. The id and generation identify the file.
  return {document.document_id,
          document.generation,
          display_path(document.canonical_path),
          lossy_path_text(document.canonical_path.filename()),
          document.source,
          document.permissions.can_write};
}

void write_document_descriptor_fields(const DocumentDescriptor& d, Json& out) {
  // Replaces whatever the value held before. An answer that adds fields of its own to the same
  // object must therefore add them after this call.
  out = Json::object();
  out["documentId"] = d.document_id;
  out["generation"] = d.generation;
  out["displayPath"] = d.display_path;
  out["fileName"] = d.file_name;
  out["source"] = document_source_name(d.source);
  out["writable"] = d.writable;
}

Json serialize_document_descriptor(const DocumentDescriptor& descriptor) {
  Json out;
  write_document_descriptor_fields(descriptor, out);
  return out;
}

}  // namespace tw
