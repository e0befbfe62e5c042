/*
 * Tracks, for each window, how far edits and saves have gone, and decides when a save is due and
 * how it is made. Edits raise edit_generation through note_change(); claim_due_saves() or
 * try_begin_save() then marks the entry as saving, and mark_saved(), mark_failed() or
 * record_failure() ends that state. An entry is dirty while its saved generation is below its edit
 * generation, so an edit made during a save keeps it dirty afterwards. Entries are reached only
 * under mu_, and results leave as copies. The methods that need the clock read it before they
 * lock, so its own lock is never taken inside mu_.
 */
#include "store/autosave_registry.h"

#include <algorithm>

namespace tw {
namespace fs = std::filesystem;

namespace {

// The three fields are cleared together: a leftover id would still match a late answer, and a
// leftover flag would make the worker skip the entry. request_sequence stays as it is, so the next
// request gets a new id.
void clear_request(AutosaveEntry& entry) {
  entry.saving = false;
  entry.request_id.reset();
  entry.request_sent_at.reset();
}

// What isn't set here keeps its default: both generations 0, no failure, no request and no change
// or save time. Such an entry is clean until an edit is noted.
AutosaveEntry bound_entry(const fs::path& document_path, DocumentSource source, const std::string& language_hint,
                          const std::string& document_id, std::uint64_t document_generation,
                          files::LineEnding line_ending, files::TextEncoding encoding) {
  AutosaveEntry entry;
  entry.document_generation = document_generation;
  entry.document_path = document_path;
  entry.document_id = document_id;
  entry.language_hint = language_hint;
  entry.source = source;
  entry.line_ending = line_ending;
  entry.encoding = encoding;
  return entry;
}

// A late report with a lower generation can't pull the entry back, yet it still restarts the idle
// wait. A failure at 5 survives a report of 5 and is dropped by one of 6. The streak and the
// failure time stay, since only a successful save ends a run of failures.
void note_change_at(AutosaveEntry& e, std::uint64_t generation, AutosaveInstant now) {
  e.edit_generation = std::max(e.edit_generation, generation);
  if (e.failed_generation && *e.failed_generation < generation) {
    e.failed_generation.reset();
    e.failure_message.reset();
  }
  e.last_change_at = now;
}

// Doubles once for each failure after the first. With a first retry of 2 s and a longest of 30 s,
// streaks 1 to 5 give 2, 4, 8, 16 and 30 s: the last doubling reaches 32 and is cut by the min.
// The loop stops at the limit, so a long streak can't overflow the delay.
std::chrono::milliseconds retry_delay(const AutosaveTiming& timing, std::uint32_t streak) {
  auto delay = timing.first_retry;
  for (std::uint32_t i = 1; i < streak && delay < timing.longest_retry; ++i) delay *= 2;
  return std::min(delay, timing.longest_retry);
}

// Outside CSV mode a table is not remembered, so the entry goes on being saved from the page's
// text.
void note_table_shown(AutosaveEntry& e) {
  if (e.csv_mode) e.had_csv_session = true;
}

// Whole milliseconds from `then` to `now`, truncated; zero when `then` lies ahead.
std::int64_t elapsed_ms(AutosaveInstant now, AutosaveInstant then) {
  // The caller takes `now` before the registry is locked, so an edit may carry a later instant; it
  // counts as no time passed.
  return now <= then ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
}

}  // namespace

// The pointer is good only while the lock is held, as another thread may erase the entry after
// that.
AutosaveEntry* AutosaveRegistry::find(const std::string& window_label) {
  auto it = entries_.find(window_label);
  return it == entries_.end() ? nullptr : &it->second;
}

// Both values are read under one lock, so they come from the same state of the entry.
std::pair<files::LineEnding, files::TextEncoding> AutosaveRegistry::format(const std::string& window_label) {
  MutexLock lock(mu_);
  if (const AutosaveEntry* e = find(window_label)) return {e->line_ending, e->encoding};
  return {files::LineEnding::kLf, files::TextEncoding::kUtf8};
}

bool AutosaveRegistry::eol_is_crlf(const std::string& window_label) {
  return format(window_label).first == files::LineEnding::kCrlf;
}

void AutosaveRegistry::insert_entry(const std::string& window_label, const fs::path& document_path,
                                    DocumentSource source, const std::string& language_hint,
                                    const std::string& document_id, std::uint64_t document_generation,
                                    files::LineEnding line_ending, files::TextEncoding encoding) {
  AutosaveEntry entry =
      bound_entry(document_path, source, language_hint, document_id, document_generation, line_ending, encoding);
  MutexLock lock(mu_);
  entries_.insert_or_assign(window_label, std::move(entry));
}

void AutosaveRegistry::insert_saved_entry(const std::string& window_label, const fs::path& document_path,
                                          const std::string& language_hint, const std::string& document_id,
                                          std::uint64_t document_generation, files::LineEnding line_ending,
                                          files::TextEncoding encoding, std::uint64_t saved_generation) {
  AutosaveEntry entry = bound_entry(document_path, DocumentSource::kVellums, language_hint, document_id,
                                    document_generation, line_ending, encoding);
  entry.saved_generation = saved_generation;
  entry.edit_generation = saved_generation;
  entry.last_save_at = clock->now();
  MutexLock lock(mu_);
  // The earlier edit generation is kept whichever document that entry was bound to. If the save
  // carried 4 and the page has since reported 6, the new entry has saved 4 and edit 6 and stays
  // dirty, with its change time for the idle rule.
  if (const AutosaveEntry* earlier = find(window_label)) {
    entry.edit_generation = std::max(saved_generation, earlier->edit_generation);
    entry.last_change_at = earlier->last_change_at;
  }
  entries_.insert_or_assign(window_label, std::move(entry));
}

void AutosaveRegistry::insert_written_entry(const std::string& window_label, const fs::path& document_path,
                                            DocumentSource source, const std::string& document_id,
                                            std::uint64_t document_generation, files::LineEnding line_ending,
                                            files::TextEncoding encoding, std::uint64_t edit_at_start) {
  AutosaveEntry entry =
      bound_entry(document_path, source, "auto", document_id, document_generation, line_ending, encoding);
  entry.last_save_at = clock->now();
  MutexLock lock(mu_);
  // Edits carry over only within the same document; those of another one say nothing about this
  // file.
  if (const AutosaveEntry* earlier = find(window_label); earlier && earlier->document_id == document_id) {
    entry.edit_generation = earlier->edit_generation;
    entry.last_change_at = earlier->last_change_at;
  }
  // The min matters when nothing was carried over: the edit generation is then 0, and saving at 3
  // must store 0, or the next edits 1 to 3 would count as saved. With 5 carried over and 3 at the
  // start, 3 is stored and the entry stays dirty.
  entry.saved_generation = std::min(edit_at_start, entry.edit_generation);
  entries_.insert_or_assign(window_label, std::move(entry));
}

void AutosaveRegistry::activate_untitled(const std::string& window_label, const std::string& language_hint,
                                         files::LineEnding line_ending, files::TextEncoding encoding,
                                         const std::optional<std::string>& deleted_document_id) {
  MutexLock lock(mu_);
  // Untitled entries have the vellum source too, so the missing path tells them apart. A local
  // document's entry skips this block and is replaced.
  if (AutosaveEntry* e = find(window_label); e && e->source == DocumentSource::kVellums) {
    if (!e->document_path) {
      e->line_ending = line_ending;
      e->encoding = encoding;
      e->language_hint = language_hint;
      return;
    }
    // Without a deleted id the vellum's entry is left untouched, format and hint included.
    if (!(deleted_document_id && e->document_id == deleted_document_id)) return;
  }
  AutosaveEntry entry;
  entry.language_hint = language_hint;
  entry.line_ending = line_ending;
  entry.encoding = encoding;
  entries_.insert_or_assign(window_label, std::move(entry));
}

void AutosaveRegistry::change_line_ending(const std::string& window_label, files::LineEnding line_ending,
                                          std::uint64_t generation) {
  auto now = clock->now();
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  // Leaving early also keeps the change time, so choosing the same ending again doesn't put off a
  // due save.
  if (!e || e->line_ending == line_ending) return;
  e->line_ending = line_ending;
  note_change_at(*e, generation, now);
}

// Leaving CSV mode doesn't clear had_csv_session, so an entry that returns to it is saved from the
// table at once.
void AutosaveRegistry::set_csv_mode(const std::string& window_label, bool active) {
  MutexLock lock(mu_);
  if (AutosaveEntry* e = find(window_label)) e->csv_mode = active;
}

void AutosaveRegistry::set_language_hint(const std::string& window_label, const std::string& language_hint) {
  MutexLock lock(mu_);
  if (AutosaveEntry* e = find(window_label)) e->language_hint = language_hint;
}

void AutosaveRegistry::note_csv_table_shown(const std::string& window_label) {
  MutexLock lock(mu_);
  if (AutosaveEntry* e = find(window_label)) note_table_shown(*e);
}

void AutosaveRegistry::remove_entry(const std::string& window_label) {
  MutexLock lock(mu_);
  entries_.erase(window_label);
}

std::optional<AutosaveSnapshot> AutosaveRegistry::snapshot(const std::string& window_label) {
  MutexLock lock(mu_);
  const AutosaveEntry* e = find(window_label);
  if (!e) return std::nullopt;
  // The values are given by position and must follow the field order of AutosaveSnapshot.
  // Neighbours of the same type, such as the edit and saved generations, could be swapped without
  // a compile error.
  return AutosaveSnapshot{e->document_generation,
                          e->language_hint,
                          e->document_path,
                          e->document_id,
                          e->edit_generation,
                          e->saved_generation,
                          e->line_ending,
                          e->encoding,
                          e->source,
                          e->dirty(),
                          e->csv_mode,
                          e->failed_generation,
                          e->failure_message,
                          e->had_csv_session};
}

std::optional<AutosaveEntry> AutosaveRegistry::entry_copy(const std::string& window_label) {
  MutexLock lock(mu_);
  const AutosaveEntry* e = find(window_label);
  return e ? std::optional(*e) : std::nullopt;
}

std::optional<BegunSave> AutosaveRegistry::try_begin_save(const std::string& window_label) {
  auto now = clock->now();
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  if (!e || e->source != DocumentSource::kVellums || !e->dirty() || (e->csv_mode && e->had_csv_session))
    return std::nullopt;
  // A request already open is superseded: its id no longer matches, so is_current_request()
  // rejects its answer. The failure serial is noted so that check_flush() can tell new failures
  // from old ones.
  BegunSave begun{e->request_sequence++, e->failure_serial};
  e->request_id = begun.request_id;
  e->request_sent_at = now;
  e->saving = true;
  return begun;
}

std::vector<DueSave> AutosaveRegistry::claim_due_saves(AutosaveInstant now, const AutosaveTiming& timing,
                                                       const std::unordered_set<std::string>& windows_with_table) {
  std::vector<DueSave> due;
  MutexLock lock(mu_);
  for (auto& [label, e] : entries_) {
    // Skipped before anything else, so a local entry's table is not noted and its request is not
    // timed out here.
    if (e.source == DocumentSource::kLocal) continue;
    if (windows_with_table.contains(label)) note_table_shown(e);
    if (e.saving) {
      // Given up: a later tick asks again while the entry is still due.
      if (e.request_sent_at && now - *e.request_sent_at > timing.request_limit) clear_request(e);
      continue;
    }
    if (!e.dirty()) continue;
    // A failure of the current generation waits for the retry delay alone. Otherwise either rule
    // is enough: the idle wait catches a pause in typing, and the save interval catches steady
    // typing, which keeps restarting the idle wait. An entry with no save time yet has only the
    // idle rule.
    const bool is_due =
        e.failed_generation == e.edit_generation
            // The text is still unsaved: a failed save is tried again, after longer and longer pauses.
            ? e.failed_at && elapsed_ms(now, *e.failed_at) >= retry_delay(timing, e.failure_streak).count()
            : (e.last_change_at && elapsed_ms(now, *e.last_change_at) >= timing.idle_wait.count()) ||
                  (e.last_save_at && elapsed_ms(now, *e.last_save_at) >= timing.save_interval.count());
    if (!is_due) continue;
    // Set under the same lock as the check, so a second tick can't claim the entry again while
    // this save runs.
    e.saving = true;
    if (e.csv_mode && e.had_csv_session) {
      // The generation is fixed now. Edits that arrive while the table is being written get higher
      // ones and stay unsaved.
      due.push_back(DueTableSave{label, e.document_path, e.edit_generation});
    } else {
      e.request_id = e.request_sequence++;
      e.request_sent_at = now;
      due.push_back(DueContentRequest{label, *e.request_id});
    }
  }
  return due;
}

FlushCheck AutosaveRegistry::check_flush(const std::string& window_label, const BegunSave& begun) {
  MutexLock lock(mu_);
  const AutosaveEntry* e = find(window_label);
  // A missing entry counts as done too, so a flush doesn't wait for a window whose entry was
  // removed.
  if (!e || e->source == DocumentSource::kLocal || e->saved_generation >= e->edit_generation) return {};
  // If the serial was 2 when the request opened, a failure still standing from before gives
  // kWaiting, and one recorded since raises it to 3 and gives kFailed. An edit after the failure
  // moves the edit generation on and the flush waits again.
  if (e->failed_generation == e->edit_generation && e->failure_message && e->failure_serial > begun.failure_serial)
    return {FlushState::kFailed, *e->failure_message};
  return {FlushState::kWaiting, {}};
}

void AutosaveRegistry::mark_saved(const std::string& window_label, std::uint64_t generation) {
  auto now = clock->now();
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  if (!e) return;
  // Saves may be reported out of order, so a late report of 4 leaves 6 in place. The edit
  // generation isn't touched: with edits at 7 the entry is still dirty.
  e->saved_generation = std::max(e->saved_generation, generation);
  e->last_save_at = now;
  e->failure_streak = 0;
  e->failed_at.reset();
  clear_request(*e);
  if (e->failed_generation && *e->failed_generation <= generation) {
    e->failed_generation.reset();
    e->failure_message.reset();
  }
}

void AutosaveRegistry::mark_failed(const std::string& window_label) {
  MutexLock lock(mu_);
  // Generations and failure fields stay, so a dirty entry can be claimed again on a later tick.
  if (AutosaveEntry* e = find(window_label)) clear_request(*e);
}

void AutosaveRegistry::note_change(const std::string& window_label, std::uint64_t generation) {
  auto now = clock->now();
  MutexLock lock(mu_);
  if (AutosaveEntry* e = find(window_label)) note_change_at(*e, generation, now);
}

bool AutosaveRegistry::record_failure(const std::string& window_label, std::uint64_t generation,
                                      const std::string& message) {
  auto now = clock->now();
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  if (!e) return false;
  e->failed_generation = generation;
  e->failure_message = message;
  ++e->failure_serial;
  e->failed_at = now;
  // Closing the request also clears `saving`; without that the worker would never reach the retry
  // check.
  clear_request(*e);
  return ++e->failure_streak == 1;
}

void AutosaveRegistry::bind_document(const std::string& window_label, const fs::path& path,
                                     const std::string& document_id, std::uint64_t document_generation) {
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  // The generations and times are kept, so text typed while the file was being created is still
  // due for a save.
  if (!e) return;
  e->document_path = path;
  e->document_id = document_id;
  e->document_generation = document_generation;
}

void AutosaveRegistry::follow_rename(const std::string& window_label, const std::string& document_id,
                                     const fs::path& new_path, std::uint64_t new_generation) {
  MutexLock lock(mu_);
  AutosaveEntry* e = find(window_label);
  // The window may have moved to another document during the rename, and that one must keep its
  // own path.
  if (!e || e->document_id != document_id) return;
  e->document_path = new_path;
  e->document_generation = new_generation;
}

void AutosaveRegistry::remove_entry_for_document(const std::string& window_label, const std::string& document_id) {
  MutexLock lock(mu_);
  auto it = entries_.find(window_label);
  // Untitled text has no document id and so never matches; its entry survives the deletion.
  if (it != entries_.end() && it->second.document_id == document_id) entries_.erase(it);
}

bool AutosaveRegistry::is_current_request(const std::string& window_label, std::uint64_t request_id) {
  MutexLock lock(mu_);
  const AutosaveEntry* e = find(window_label);
  // A closed request leaves no id, so a late or repeated answer is refused as well as one for an
  // older request.
  return e && e->request_id == request_id;
}

void emit_request_id_event(EventSink& events, const std::string& window_label, const std::string& event,
                           std::uint64_t request_id) {
  events.emit(event, Json{{"requestId", request_id}}, window_label);
}

}  // namespace tw
