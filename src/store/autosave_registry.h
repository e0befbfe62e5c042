// One autosave entry per window: the core's whole knowledge of what the window edits (which vellum or
// untitled text, how far edits and saves have gone, whether a content request is outstanding, and the
// format it is written in). The core never holds the editor's text, only these generations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "files/text_format.h"
#include "platform/bridge.h"
#include "store/autosave_clock.h"
#include "store/paths.h"

namespace tw {

using AutosaveInstant = AutosaveClock::TimePoint;

struct AutosaveEntry {
  std::optional<std::uint64_t> document_generation;  // none while untitled
  std::optional<std::filesystem::path> document_path;  // the grant's canonical path; none while untitled
  std::optional<std::string> document_id;
  std::string language_hint = "auto";
  DocumentSource source = DocumentSource::kVellums;  // only vellums are autosaved
  files::LineEnding line_ending = files::LineEnding::kLf;
  files::TextEncoding encoding = files::TextEncoding::kUtf8;
  std::uint64_t edit_generation = 0;
  std::uint64_t saved_generation = 0;
  std::optional<std::uint64_t> failed_generation;  // set together with failure_message
  std::optional<std::string> failure_message;
  std::uint64_t failure_serial = 0;  // raised by every recorded failure, so a waiter sees only newer ones
  std::optional<std::uint64_t> request_id;
  std::optional<AutosaveInstant> request_sent_at;
  std::uint64_t request_sequence = 1;  // ids of one entry never repeat
  std::optional<AutosaveInstant> last_change_at;
  std::optional<AutosaveInstant> last_save_at;
  bool saving = false;  // a request is outstanding or a save is under way: the worker leaves it alone
  bool csv_mode = false;
  // The worker saw a CSV table for this window while the entry was in CSV mode. Until then a CSV-mode
  // entry is saved from the page's text, as in text mode: there is no table to write from.
  bool had_csv_session = false;

  bool dirty() const { return saved_generation < edit_generation; }
};

// A copy taken under the lock; its holder never holds the lock while it waits or writes.
struct AutosaveSnapshot {
  std::optional<std::uint64_t> document_generation;
  std::string language_hint;
  std::optional<std::filesystem::path> document_path;
  std::optional<std::string> document_id;
  std::uint64_t edit_generation = 0;
  std::uint64_t saved_generation = 0;
  files::LineEnding line_ending = files::LineEnding::kLf;
  files::TextEncoding encoding = files::TextEncoding::kUtf8;
  DocumentSource source = DocumentSource::kVellums;
  bool dirty = false;
  bool csv_mode = false;
  std::optional<std::uint64_t> failed_generation;
  std::optional<std::string> failure_message;
  bool had_csv_session = false;
};

// The shared registry. `mu` guards `entries` and is held only inside the operations below, never across
// file, database or event work.
struct AutosaveRegistry {
  AutosaveRegistry() : clock(std::make_shared<SteadyAutosaveClock>()) {}
  explicit AutosaveRegistry(std::shared_ptr<AutosaveClock> c) : clock(std::move(c)) {}

  std::shared_ptr<AutosaveClock> clock;  // fixed at construction
  std::mutex mu;
  std::unordered_map<std::string, AutosaveEntry> entries;
};

// The window's line ending and encoding; lf and utf-8 when it has no entry.
std::pair<files::LineEnding, files::TextEncoding> autosave_entry_format(AutosaveRegistry& registry,
                                                                       const std::string& window_label);

// True when the window's entry writes CRLF; false for LF or no entry.
bool autosave_eol_is_crlf(AutosaveRegistry& registry, const std::string& window_label);

// A fresh entry bound to the document (edit and saved generation 0, request sequence 1, nothing
// outstanding), replacing the window's earlier entry whatever its state.
void insert_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                           const std::filesystem::path& document_path, DocumentSource source,
                           const std::string& language_hint, const std::string& document_id,
                           std::uint64_t document_generation, files::LineEnding line_ending,
                           files::TextEncoding encoding);

// As insert_autosave_entry, for an explicit save of the window's text: `saved_generation` is the edit
// generation the save's text carries, and edits the page reported meanwhile stay pending.
void insert_saved_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                 const std::filesystem::path& document_path, const std::string& language_hint,
                                 const std::string& document_id, std::uint64_t document_generation,
                                 files::LineEnding line_ending, files::TextEncoding encoding,
                                 std::uint64_t saved_generation);

// For the user's save of a document (vellum or local) through write_file_content: the entry is bound to
// it and counts as saved up to `edit_at_start`, the edit generation when the save began. Edits the page
// reported on that document while the save ran stay dirty and keep their change time, and the save time
// is now, so the worker's idle and interval rules still find them due.
void insert_written_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                   const std::filesystem::path& document_path, DocumentSource source,
                                   const std::string& document_id, std::uint64_t document_generation,
                                   files::LineEnding line_ending, files::TextEncoding encoding,
                                   std::uint64_t edit_at_start);

// Each of the following does nothing when the window has no entry.

void remove_autosave_entry(AutosaveRegistry& registry, const std::string& window_label);

std::optional<AutosaveSnapshot> snapshot_autosave_entry(AutosaveRegistry& registry, const std::string& window_label);

struct BegunSave {
  std::uint64_t request_id = 0;
  std::uint64_t failure_serial = 0;  // the entry's count of recorded failures when the request opened
};

// Opens a content request when the entry is a dirty vellum's (or untitled text's) and not showing a CSV
// table (CSV mode with a table seen);
// `saving` is not consulted and the failure marker is kept (a failed generation stays unretried by the
// worker). None when nothing was begun.
std::optional<BegunSave> try_begin_save(AutosaveRegistry& registry, const std::string& window_label);

// The generation is on disk: saved_generation never falls; the request is closed; a failure the save
// covers is cleared.
void mark_autosave_saved(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation);

// Closes the request without recording anything; a later answer to it is ignored.
void mark_autosave_failed(AutosaveRegistry& registry, const std::string& window_label);

// The page reported an edit: the generation never falls, a failure below it is cleared, and the idle
// wait starts again even when the generation is not new.
void note_autosave_change(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation);

// Records why the generation could not be saved and closes the request.
void record_autosave_failure(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation,
                             const std::string& message);

// Untitled text became a file: the entry now names it.
void bind_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                         const std::filesystem::path& path, const std::string& document_id,
                         std::uint64_t document_generation);

// After a vellum was renamed: an entry bound to that document follows it to its new path and generation.
void rebind_renamed_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                   const std::string& document_id, const std::filesystem::path& new_path,
                                   std::uint64_t new_generation);

// After a vellum was deleted: an entry bound to that document is removed, so that the window's next
// untitled text is never bound to the deleted file.
void remove_autosave_entry_for_document(AutosaveRegistry& registry, const std::string& window_label,
                                        const std::string& document_id);

// True when the window's entry waits for exactly this request.
bool is_current_request(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t request_id);

inline constexpr const char* kRequestContentEvent = "autosave://request-content";
inline constexpr const char* kFlushBeforeCloseEvent = "autosave://flush-before-close";
inline constexpr const char* kSaveFailedEvent = "autosave://save-failed";
inline constexpr const char* kDocumentCreatedEvent = "autosave://document-created";

// {requestId} to the one window.
void emit_request_id_event(EventSink& events, const std::string& window_label, const std::string& event,
                           std::uint64_t request_id);

}  // namespace tw
