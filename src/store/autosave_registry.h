// One autosave entry per window: the core's whole knowledge of what the window edits (which vellum or
// untitled text, how far edits and saves have gone, whether a content request is outstanding, and the
// format it is written in). The core never holds the editor's text, only these generations.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "common/mutex.h"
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
  std::uint32_t failure_streak = 0;  // failed saves since the last one that succeeded
  std::optional<AutosaveInstant> failed_at;  // of the latest of them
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

// What the worker found due on one tick: either the page is asked for the window's text (`request_id`)
// or the worker writes the window's CSV table itself.
struct DueContentRequest {
  std::string window_label;
  std::uint64_t request_id = 0;
};
struct DueTableSave {
  std::string window_label;
  std::optional<std::filesystem::path> document_path;
  std::uint64_t generation = 0;
};
using DueSave = std::variant<DueContentRequest, DueTableSave>;

struct AutosaveTiming {
  std::chrono::milliseconds idle_wait;      // since the last edit
  std::chrono::milliseconds save_interval;  // since the last save, while edits go on
  std::chrono::milliseconds request_limit;  // an unanswered content request is given up after this
  std::chrono::milliseconds first_retry;    // after a failed save; doubled by each further failure
  std::chrono::milliseconds longest_retry;
};

struct BegunSave {
  std::uint64_t request_id = 0;
  std::uint64_t failure_serial = 0;  // the entry's count of recorded failures when the request opened
};

enum class FlushState : std::uint8_t { kDone, kFailed, kWaiting };
struct FlushCheck {
  FlushState state = FlushState::kDone;
  std::string message;  // the failure's, with kFailed
};

// The shared registry: one entry per window. Its lock is its own, held only inside these operations and
// never across file, database or event work. Operations on a window without an entry do nothing unless
// they say otherwise.
class AutosaveRegistry {
 public:
  AutosaveRegistry() : clock(std::make_shared<SteadyAutosaveClock>()) {}
  explicit AutosaveRegistry(std::shared_ptr<AutosaveClock> c) : clock(std::move(c)) {}

  const std::shared_ptr<AutosaveClock> clock;  // fixed at construction

  // Test seam of the window driven by end-to-end tests: the answer of a switch flush comes this much
  // later, so that keys typed while the page waits for it can be exercised every time. Zero otherwise.
  std::atomic<std::int64_t> switch_flush_hold_ms{0};

  // The window's line ending and encoding; lf and utf-8 when it has no entry.
  std::pair<files::LineEnding, files::TextEncoding> format(const std::string& window_label) TW_EXCLUDES(mu_);
  // True when the window's entry writes CRLF; false for LF or no entry.
  bool eol_is_crlf(const std::string& window_label) TW_EXCLUDES(mu_);

  // A fresh entry bound to the document (edit and saved generation 0, request sequence 1, nothing
  // outstanding), replacing the window's earlier entry whatever its state.
  void insert_entry(const std::string& window_label, const std::filesystem::path& document_path, DocumentSource source,
                    const std::string& language_hint, const std::string& document_id, std::uint64_t document_generation,
                    files::LineEnding line_ending, files::TextEncoding encoding) TW_EXCLUDES(mu_);

  // As insert_entry, for an explicit save of the window's text: `saved_generation` is the edit
  // generation the save's text carries, and edits the page reported meanwhile stay pending.
  void insert_saved_entry(const std::string& window_label, const std::filesystem::path& document_path,
                          const std::string& language_hint, const std::string& document_id,
                          std::uint64_t document_generation, files::LineEnding line_ending,
                          files::TextEncoding encoding, std::uint64_t saved_generation) TW_EXCLUDES(mu_);

  // For the user's save of a document (vellum or local) through write_file_content: the entry is bound to
  // it and counts as saved up to `edit_at_start`, the edit generation when the save began. Edits the page
  // reported on that document while the save ran stay dirty and keep their change time, and the save time
  // is now, so the worker's idle and interval rules still find them due.
  void insert_written_entry(const std::string& window_label, const std::filesystem::path& document_path,
                            DocumentSource source, const std::string& document_id, std::uint64_t document_generation,
                            files::LineEnding line_ending, files::TextEncoding encoding, std::uint64_t edit_at_start)
      TW_EXCLUDES(mu_);

  // The window shows untitled text. An untitled entry keeps its edits and takes the format and hint; a
  // vellum's entry stays (untitled text saved meanwhile must not become a second vellum) unless it is
  // bound to `deleted_document_id`, whose grant was withdrawn. Otherwise a fresh untitled entry.
  void activate_untitled(const std::string& window_label, const std::string& language_hint,
                         files::LineEnding line_ending, files::TextEncoding encoding,
                         const std::optional<std::string>& deleted_document_id) TW_EXCLUDES(mu_);

  // A different line ending counts as an edit at `generation`; the same one changes nothing.
  void change_line_ending(const std::string& window_label, files::LineEnding line_ending, std::uint64_t generation)
      TW_EXCLUDES(mu_);
  void set_csv_mode(const std::string& window_label, bool active) TW_EXCLUDES(mu_);
  void set_language_hint(const std::string& window_label, const std::string& language_hint) TW_EXCLUDES(mu_);
  // The window shows a CSV table: an entry in CSV mode is saved from the table from now on.
  void note_csv_table_shown(const std::string& window_label) TW_EXCLUDES(mu_);

  void remove_entry(const std::string& window_label) TW_EXCLUDES(mu_);

  std::optional<AutosaveSnapshot> snapshot(const std::string& window_label) TW_EXCLUDES(mu_);
  // The whole entry, for tests and diagnostics.
  std::optional<AutosaveEntry> entry_copy(const std::string& window_label) TW_EXCLUDES(mu_);

  // Opens a content request when the entry is a dirty vellum's (or untitled text's) and not showing a CSV
  // table (CSV mode with a table seen);
  // `saving` is not consulted and the failure marker is kept (a failed generation stays unretried by the
  // worker). None when nothing was begun.
  std::optional<BegunSave> try_begin_save(const std::string& window_label) TW_EXCLUDES(mu_);

  // The worker's tick: gives up content requests older than the limit, notes the windows that show a
  // CSV table, and marks every due entry as saving (opening its content request unless its table is
  // written instead). Local documents are left alone; a failed generation not edited since is due again
  // once the retry delay of its failure streak has passed since the last failure.
  std::vector<DueSave> claim_due_saves(AutosaveInstant now, const AutosaveTiming& timing,
                                       const std::unordered_set<std::string>& windows_with_table) TW_EXCLUDES(mu_);

  // Where the flush that opened `begun` stands: done when nothing of a vellum is left unsaved, failed
  // only by a failure recorded after the request opened (an older one says nothing about the text the
  // page is sending now).
  FlushCheck check_flush(const std::string& window_label, const BegunSave& begun) TW_EXCLUDES(mu_);

  // The generation is on disk: saved_generation never falls; the request is closed; a failure the save
  // covers is cleared.
  void mark_saved(const std::string& window_label, std::uint64_t generation) TW_EXCLUDES(mu_);

  // Closes the request without recording anything; a later answer to it is ignored.
  void mark_failed(const std::string& window_label) TW_EXCLUDES(mu_);

  // The page reported an edit: the generation never falls, a failure below it is cleared, and the idle
  // wait starts again even when the generation is not new.
  void note_change(const std::string& window_label, std::uint64_t generation) TW_EXCLUDES(mu_);

  // Records why the generation could not be saved and closes the request. True when this failure is the
  // first since the last successful save (a retry that fails again is not news to the user).
  bool record_failure(const std::string& window_label, std::uint64_t generation, const std::string& message)
      TW_EXCLUDES(mu_);

  // Untitled text became a file: the entry now names it.
  void bind_document(const std::string& window_label, const std::filesystem::path& path, const std::string& document_id,
                     std::uint64_t document_generation) TW_EXCLUDES(mu_);

  // After a vellum was renamed: an entry bound to that document follows it to its new path and generation.
  void follow_rename(const std::string& window_label, const std::string& document_id,
                     const std::filesystem::path& new_path, std::uint64_t new_generation) TW_EXCLUDES(mu_);

  // After a vellum was deleted: an entry bound to that document is removed, so that the window's next
  // untitled text is never bound to the deleted file.
  void remove_entry_for_document(const std::string& window_label, const std::string& document_id) TW_EXCLUDES(mu_);

  // True when the window's entry waits for exactly this request.
  bool is_current_request(const std::string& window_label, std::uint64_t request_id) TW_EXCLUDES(mu_);

 private:
  // The window's entry, or null.
  AutosaveEntry* find(const std::string& window_label) TW_REQUIRES(mu_);

  Mutex mu_;
  std::unordered_map<std::string, AutosaveEntry> entries_ TW_GUARDED_BY(mu_);
};

inline constexpr const char* kRequestContentEvent = "autosave://request-content";
inline constexpr const char* kFlushBeforeCloseEvent = "autosave://flush-before-close";
inline constexpr const char* kSaveFailedEvent = "autosave://save-failed";
inline constexpr const char* kDocumentCreatedEvent = "autosave://document-created";

// {requestId} to the one window.
void emit_request_id_event(EventSink& events, const std::string& window_label, const std::string& event,
                           std::uint64_t request_id);

}  // namespace tw
