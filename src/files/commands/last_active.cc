/*
 * Remembers one document across sessions as a path in the app settings and turns it back into a
 * grant on request. Setting goes from a window's handle to an authorized path, and getting goes
 * from the stored path through its tracked-file row to a fresh grant for the asking window.
 * Handles themselves are not stored. The path check at the end stands apart from both commands and
 * reads nothing but the file system.
 */
#include "files/commands/last_active.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "command/arguments.h"
#include "store/document_registry.h"
#include "store/recent_files.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace tw::files {
namespace {

constexpr const char* kLastActiveKey = "last_active_file";
// Counted in bytes, not characters; a path of exactly this size still passes.
constexpr std::size_t kMaxLastActiveBytes = 32'768;

Answer status_answer(const Status& s) { return s ? Answer::ok(nullptr) : Answer::error(s.error()); }

Answer set_last_active_document_command(App& app, Request& req) {
  TW_ARG(document_id, read_optional_string_argument("set_last_active_document", "documentId", req));
  TW_ARG(generation, read_optional_u64_argument("set_last_active_document", "documentGeneration", req));
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) return Answer::error("The document store is not available.");
  // Neither argument means that no document is active, and the setting is written without a value.
  // Half a handle is an error, so it cannot clear the setting by accident.
  if (!document_id && !generation) return status_answer(persist_app_setting(*storage, kLastActiveKey, std::nullopt));
  if (!document_id || !generation) return Answer::error("Document ID and generation must be provided together.");
  // The path comes from the authorized document rather than the request, so a window can store
  // only what it may read.
  auto document = authorize_managed_document(*storage, *registry, req.window, *document_id, *generation,
                                             DocumentOperation::kRead);
  if (!document) return Answer::error(document.error());
  return status_answer(persist_app_setting(*storage, kLastActiveKey, display_path(document->canonical_path)));
}

Answer get_last_active_document_command(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) return Answer::error("The document store is not available.");
  auto remembered = get_app_setting_value(*storage, kLastActiveKey);
  if (!remembered) return Answer::error(remembered.error());
  if (!remembered->has_value()) return Answer::ok(nullptr);
  auto row = get_tracked_file(*storage, **remembered);
  if (!row) return Answer::error(row.error());
  // A remembered path with no tracked row answers null, just like no remembered path, and not an
  // error.
  if (!row->has_value()) return Answer::ok(nullptr);
  auto granted = grant_recent_file(*storage, *registry, req.window, **row);
  if (!granted) return Answer::error(granted.error());
  // The grant just issued is looked up by its id and generation to get the document that the
  // descriptor is built from.
  auto document = authorize_document(*registry, req.window, granted->document_id, granted->document_generation,
                                     DocumentOperation::kRead);
  if (!document) return Answer::error(document.error());
  return Answer::ok(serialize_document_descriptor(document_descriptor_from_grant(*document)));
}

constexpr Command kCommands[] = {
    sync_command("set_last_active_document", set_last_active_document_command),
    sync_command("get_last_active_document", get_last_active_document_command),
};

}  // namespace

std::span<const Command> last_active_commands() { return kCommands; }

Status validate_last_active_path(const std::string& path) {
  if (path.size() > kMaxLastActiveBytes) return fail("Last active file path is too long.");
  // `stat` below takes a C string that ends at the first NUL, so a longer path would be checked by
  // its beginning alone.
  if (path.find('\0') != std::string::npos) return fail("Last active file path contains an invalid character.");
  // The empty test comes first because `front()` on an empty string is undefined.
  if (path.empty() || path.front() != '/') return fail("Last active file path must be absolute.");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Nothing there, or a folder on the way missing (or a file where a folder should be): the
    // document may come back, so the path is kept.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(std::string("Cannot validate last active file path: ") + std::strerror(errno));
  }
  // `stat` follows links, so a link to a regular file is accepted while a folder or device is
  // refused.
  if (!S_ISREG(st.st_mode)) return fail("Last active file path must identify a regular file.");
  return {};
}

}  // namespace tw::files
