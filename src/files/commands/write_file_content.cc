/*
 * Handles a page's request to write a document's whole text to its file. Arguments are parsed
 * first, then the line ending and encoding are settled, and both can fail before the file is
 * touched. The document is authorized once to learn which path to lock and again once the lock is
 * held, because the coroutine may be suspended in between. The write itself runs as a blocking
 * task, and the grant check, tracked-file list, autosave entry and recent-list event follow in
 * that order while the lock is still held.
 */
#include "files/commands/write_file_content.h"

#include <optional>
#include <string>

#include "command/arguments.h"
#include "files/atomic_write.h"
#include "store/autosave_registry.h"
#include "store/document_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace tw::files {
namespace {

constexpr const char* kWrite = "write_file_content";

struct WriteArgs {
  std::string document_id;
  std::uint64_t generation = 0;
  std::string content;
  std::optional<std::string> eol;
  std::optional<std::string> encoding;
};

// Stops at the first argument that fails to read and returns its error. An omitted `eol` or
// `encoding` is no error: it stays empty for choose_format to fill.
Result<WriteArgs> write_args(const Request& req) {
  WriteArgs args;
  auto id = read_string_argument(kWrite, "documentId", req);
  if (!id) return fail(id.error());
  args.document_id = std::move(*id);
  auto generation = read_u64_argument(kWrite, "documentGeneration", req);
  if (!generation) return fail(generation.error());
  args.generation = *generation;
  auto content = read_string_argument(kWrite, "content", req);
  if (!content) return fail(content.error());
  args.content = std::move(*content);
  auto eol = read_optional_string_argument(kWrite, "eol", req);
  if (!eol) return fail(eol.error());
  args.eol = std::move(*eol);
  auto encoding = read_optional_string_argument(kWrite, "encoding", req);
  if (!encoding) return fail(encoding.error());
  args.encoding = std::move(*encoding);
  return args;
}

struct WriteFormat {
  LineEnding line_ending;
  TextEncoding encoding;
};

// The window's entry decides what the page leaves out.
Result<WriteFormat> choose_format(AutosaveRegistry& autosave, const std::string& window, const WriteArgs& args) {
  // Each half is replaced on its own: a request with `eol` but no `encoding` changes the line
  // ending and keeps the window's encoding.
  auto [line_ending, encoding] = autosave.format(window);
  if (args.eol) {
    auto parsed = parse_line_ending(*args.eol);
    if (!parsed) return fail(parsed.error());
    line_ending = *parsed;
  }
  if (args.encoding) {
    auto parsed = parse_encoding_name(*args.encoding);
    if (!parsed) return fail(parsed.error());
    encoding = *parsed;
  }
  return WriteFormat{line_ending, encoding};
}

Task<Answer> write_file_content_command(App& app, Request& req) {
  auto args = write_args(req);
  if (!args) co_return Answer::error(args.error());
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  auto autosave = app.state<AutosaveRegistry>();
  auto coordinator = app.state<SaveCoordinator>();
  if (!storage || !registry || !autosave || !coordinator)
    co_return Answer::error("The document store is not available.");
  const std::string& window = req.window;

  // Taken before the first suspension, so edits made during the lock wait or the write are not
  // counted in it. It stays 0 when the window has no entry or its entry belongs to another
  // document.
  std::uint64_t edit_at_start = 0;
  if (auto entry = autosave->snapshot(window); entry && entry->document_id == args->document_id)
    edit_at_start = entry->edit_generation;
  auto format = choose_format(*autosave, window, *args);
  if (!format) co_return Answer::error(format.error());

  auto document = authorize_managed_document(*storage, *registry, window, args->document_id, args->generation,
                                             DocumentOperation::kWrite);
  if (!document) co_return Answer::error(document.error());
  const std::filesystem::path locked_path = document->canonical_path;
  // Awaited as named locals: this compiler destroys temporaries of a co_await expression twice.
  Task<SaveGuard> locking = coordinator->lock(SaveKey::for_path(locked_path));
  SaveGuard guard = co_await locking;

  auto current = authorize_managed_document(*storage, *registry, window, args->document_id, args->generation,
                                            DocumentOperation::kWrite);
  if (!current) co_return Answer::error(current.error());
  // The guard covers only the path it was keyed on, so a grant that now points elsewhere must not
  // be written under it.
  if (paths_differ(current->canonical_path, locked_path))
    co_return Answer::error("Document path changed while waiting to save.");

  const bool is_new = !current->exists;
  const std::string path = locked_path.string();
  const WriteFormat chosen = *format;
  // The lambda captures by reference; the locals it uses live in the coroutine frame, which
  // outlasts the task because it is awaited here.
  auto blocking_write = app.runtime().blocking("file write task", [&] {
    return is_new ? create_text_file_exclusive(path, args->content, chosen.line_ending, chosen.encoding)
                  : save_text_file_atomic(path, args->content, chosen.line_ending, chosen.encoding);
  });
  auto written = co_await blocking_write;
  // Two layers can fail: the outer result is the task's, the inner one the write's.
  if (!written) co_return Answer::error(written.error());
  if (!*written) co_return Answer::error(written->error());

  // The content is already on disk from here on, so an error below does not mean the file is
  // unchanged.
  auto refreshed = revalidate_document_grant(*registry, window, args->document_id, args->generation);
  if (!refreshed) co_return Answer::error(refreshed.error());
  if (auto s = ensure_within_notes_root(*storage, *refreshed); !s) co_return Answer::error(s.error());
  if (auto s = upsert_tracked_file(*storage, locked_path, refreshed->source == DocumentSource::kLocal); !s)
    co_return Answer::error(s.error());
  autosave->insert_written_entry(window, refreshed->canonical_path, refreshed->source, refreshed->document_id,
                                 refreshed->generation, format->line_ending, format->encoding, edit_at_start);
  emit_recent_updated(app.events());
  Json answer = serialize_document_descriptor(document_descriptor_from_grant(*refreshed));
  guard.release();
  co_return Answer::ok(std::move(answer));
}

constexpr Command kCommands[] = {
    async_command("write_file_content", write_file_content_command),
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const Command> write_commands() { return kCommands; }

}  // namespace tw::files
