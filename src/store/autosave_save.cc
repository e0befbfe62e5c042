/*
 * Saves the text of a window's entry in the autosave registry when the page answers a content
 * request, when the window is about to show another document, and when it closes. A save starts
 * from a snapshot, waits for the save lock of the file or untitled window, and takes a second
 * snapshot under the lock, which is the one it acts on. Untitled text becomes a new vellum and
 * bound text goes through a guard before its write; only then is a generation marked saved. The
 * close flush writes a CSV table itself, but for page text it sends a request and polls the
 * registry until the page's submission has settled it.
 */
#include "store/autosave_save.h"

#include <chrono>

#include "csv/session_registry.h"
#include "platform/services.h"
#include "store/autosave_registry.h"
#include "store/autosave_vellum.h"
#include "store/save_coordinator.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kCloseCheckInterval{50};
// The limit is tested after the flush state, so with exact 50 ms sleeps the 60th check at 3000 ms
// can still report success.
constexpr std::chrono::milliseconds kCloseLimit{3000};

// The guard and snapshot are filled in only for kHeld. The save lock lives as long as this object,
// so a caller must keep it until its write and its registry update are finished.
struct LockedEntry {
  enum Outcome { kHeld, kGone, kNotCurrent } outcome = kGone;
  SaveGuard guard;
  AutosaveSnapshot snapshot;
};

// Two untitled bindings count as equal, and a missing path against a present one counts as
// changed. An entry that was untitled at the first snapshot and is bound to a file at the second
// therefore gives false, and the wait moves on to that file's lock.
bool same_binding(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || !paths_differ(*a, *b);
}

// Waits for the save lock of the entry's binding (its path, or the window label while untitled) and
// moves to the new binding's lock for as long as the entry's path changes while waiting. With a request
// id, a request that stopped being the current one ends the wait.
Task<LockedEntry> lock_entry_binding(App& app, std::string window_label, std::optional<fs::path> path,
                                     std::optional<std::uint64_t> request_id) {
  auto& registry = *app.state<AutosaveRegistry>();
  auto& saves = *app.state<SaveCoordinator>();
  for (;;) {
    // A named key: GCC 12 destroys a conditional's temporary twice inside co_await.
    SaveKey key = path ? SaveKey::for_path(*path) : SaveKey::for_label(window_label);
    SaveGuard guard = co_await saves.lock(std::move(key));
    // Checked after the wait, because a newer request may have replaced this one meanwhile.
    // Returning here destroys the local guard, which gives the lock up.
    if (request_id && !registry.is_current_request(window_label, *request_id))
      co_return LockedEntry{LockedEntry::kNotCurrent};
    // Only a snapshot taken under the lock can be compared with the binding that the lock was
    // chosen for; one taken earlier may be out of date by now.
    auto snapshot = registry.snapshot(window_label);
    if (!snapshot) co_return LockedEntry{LockedEntry::kGone};
    if (same_binding(path, snapshot->document_path))
      co_return LockedEntry{LockedEntry::kHeld, std::move(guard), std::move(*snapshot)};
    // The old lock is given up before the next one is awaited. Holding both could leave two saves
    // that move in opposite directions waiting for each other.
    guard.release();
    path = snapshot->document_path;
  }
}

// The checks and the write of a bound vellum's text, shared by the submission and the switch flush.
// REQUIRES: the caller holds the save lock of the snapshot's path.
Task<Status> save_bound_vellum(App& app, std::string window_label, const AutosaveSnapshot& snapshot, std::string text,
                               std::string join_prefix) {
  // The snapshot comes by reference and must outlive this coroutine; the callers keep it in their
  // own frame and await the result at once. The path is dereferenced below without a test, so
  // callers must have ruled out an untitled entry.
  if (!snapshot.document_id || !snapshot.document_generation) co_return fail(kNoAuthorizationMessage);
  auto target = guard_vellum_write(*app.state<DocumentRegistry>(), *app.state<AppStorage>(), window_label,
                                   *snapshot.document_id, *snapshot.document_generation, *snapshot.document_path);
  if (!target) co_return fail(target.error().message);
  co_return co_await write_vellum_and_track(app, window_label, std::move(*target), std::move(text),
                                            snapshot.line_ending, snapshot.encoding, std::move(join_prefix));
}

// Untitled text becomes a vellum and the entry is bound to it, saved up to `generation`.
// REQUIRES: the caller holds the window label's save lock.
Task<Status> create_and_bind(App& app, std::string window_label, const AutosaveSnapshot& snapshot, std::string text,
                             std::uint64_t generation) {
  // The new file's own lock is taken inside the creation while the window label's lock is still
  // held, so the order is label first, then path.
  auto& registry = *app.state<AutosaveRegistry>();
  auto created = co_await create_vellum_from_content(app, window_label, std::move(text), snapshot.language_hint,
                                                     snapshot.line_ending, snapshot.encoding);
  // A failure returns before the binding, so the entry is neither bound nor marked saved here.
  if (!created) co_return fail(created.error());
  // The entry is bound before the event goes out, so a window that reacts to the event meets an
  // entry that already names the new file. A save waiting for the label's lock sees the path in
  // its next snapshot and moves to the path's lock.
  registry.bind_document(window_label, created->path, created->document_id, created->document_generation);
  registry.mark_saved(window_label, generation);
  emit_document_created(app.events(), *created);
  co_return Status{};
}

Task<Status> close_csv_flush(App& app, std::string window_label, AutosaveSnapshot first) {
  auto& registry = *app.state<AutosaveRegistry>();
  auto& csv = *app.state<CsvSessionRegistry>();
  // Without a table there is no text to write, so the close fails here before it waits for a lock.
  if (!csv.counters(window_label)) co_return fail("Could not serialize the CSV table before closing.");
  if (!first.document_path) co_return fail("The CSV document has no save path.");

  // The table's text is read under the lock after the snapshot, so an edit made meanwhile is written
  // or left dirty, never marked saved unwritten; a path that moved while waiting is followed.
  auto locked = co_await lock_entry_binding(app, window_label, first.document_path, std::nullopt);
  if (locked.outcome == LockedEntry::kGone) co_return fail("The autosave document disappeared before closing.");
  const AutosaveSnapshot& snapshot = locked.snapshot;
  // Another save may have finished while this one waited. A clean entry then needs no second
  // write.
  if (!snapshot.dirty) co_return Status{};
  if (!snapshot.document_path) co_return fail("The CSV document has no save path.");
  if (!snapshot.document_id) co_return fail("Autosave close failed because document authorization is missing.");
  if (!snapshot.document_generation)
    co_return fail("Autosave close failed because document generation is missing.");
  auto target = guard_vellum_write(*app.state<DocumentRegistry>(), *app.state<AppStorage>(), window_label,
                                   *snapshot.document_id, *snapshot.document_generation, *snapshot.document_path);
  if (!target) {
    // A moved document gets wording that speaks of closing; the other refusals pass on the guard's
    // message.
    if (target.error().kind == VellumWriteRefusal::kMoved)
      co_return fail("Autosave close failed because the document path changed.");
    co_return fail(target.error().message);
  }
  auto table = csv.text(window_label);
  if (!table) co_return fail("Could not serialize the CSV table before closing.");
  auto written = co_await write_vellum_and_track(app, window_label, std::move(*target), std::move(table->text),
                                                 snapshot.line_ending, snapshot.encoding,
                                                 "Autosave close-flush task failed: ");
  if (!written) co_return written;
  // The generation comes from the snapshot, not from a fresh look at the entry. With 7 in the
  // snapshot and an edit to 8 during the write, only 7 is reported as saved.
  registry.mark_saved(window_label, snapshot.edit_generation);
  co_return Status{};
}

Task<Status> close_page_flush(App& app, std::string window_label) {
  auto& registry = *app.state<AutosaveRegistry>();
  // The sleep and the time limit use the registry's clock, so a substituted clock controls both.
  AutosaveClock& clock = *registry.clock;
  auto begun = registry.try_begin_save(window_label);
  if (!begun) co_return Status{};
  // The request id ties the page's answer to this save: submit_autosave_content ignores an answer
  // whose id is no longer current.
  emit_request_id_event(app.events(), window_label, kFlushBeforeCloseEvent, begun->request_id);
  const auto start = clock.now();
  for (;;) {
    co_await clock.sleep_task(app.runtime(), kCloseCheckInterval);
    auto check = registry.check_flush(window_label, *begun);
    switch (check.state) {
      case FlushState::kDone: co_return Status{};
      case FlushState::kFailed: co_return fail(check.message);
      // This break leaves the switch only; the loop goes on to the time limit below.
      case FlushState::kWaiting: break;
    }
    if (clock.now() - start >= kCloseLimit) {
      // The save begun above is ended as failed before the timeout is returned, since nothing here
      // will poll it again.
      registry.mark_failed(window_label);
      co_return fail(kCloseTimeoutMessage);
    }
  }
}

}  // namespace

Task<Status> submit_autosave_content(App& app, std::string window_label, std::uint64_t request_id,
                                     std::uint64_t generation, std::string content) {
  auto& registry = *app.state<AutosaveRegistry>();
  // A late answer to a replaced request is dropped as a success, because the newer request is the
  // one that counts.
  if (!registry.is_current_request(window_label, request_id)) co_return Status{};
  auto first = registry.snapshot(window_label);
  if (!first) co_return fail(kNoEntryMessage);

  // Declared outside the block so that the result survives the release of the lock and can be
  // recorded afterwards.
  Status outcome;
  {
    auto locked = co_await lock_entry_binding(app, window_label, first->document_path, request_id);
    if (locked.outcome == LockedEntry::kNotCurrent) co_return Status{};
    if (locked.outcome == LockedEntry::kGone) {
      outcome = fail(kNoEntryMessage);
    } else if (!locked.snapshot.document_path) {
      // Empty untitled text creates no file, yet its generation is marked saved so that the
      // request is settled.
      if (content.empty()) {
        registry.mark_saved(window_label, generation);
        co_return Status{};
      }
      // create_and_bind marks the generation saved itself, which is why only the other branch does
      // so here.
      outcome = co_await create_and_bind(app, window_label, locked.snapshot, std::move(content), generation);
    } else {
      outcome = co_await save_bound_vellum(app, window_label, locked.snapshot, std::move(content),
                                           "Autosave: join error: ");
      if (outcome) registry.mark_saved(window_label, generation);
    }
  }  // the save lock is released before a failure is recorded
  if (!outcome) registry.record_failure(window_label, generation, outcome.error().message);
  co_return outcome;
}

Task<Status> flush_before_switch(App& app, std::string window_label, std::string content, std::uint64_t generation) {
  auto& registry = *app.state<AutosaveRegistry>();
  auto first = registry.snapshot(window_label);
  if (!first) co_return Status{};
  auto locked = co_await lock_entry_binding(app, window_label, first->document_path, std::nullopt);
  // No request id was passed, so the only other outcome is an entry that has gone, which leaves
  // nothing to flush.
  if (locked.outcome != LockedEntry::kHeld) co_return Status{};
  const AutosaveSnapshot& snapshot = locked.snapshot;
  // A local document is dropped even with unsaved edits: this flush does not write such files. A
  // clean entry is dropped because there is nothing to write.
  if (snapshot.source == DocumentSource::kLocal || !snapshot.dirty) {
    registry.remove_entry(window_label);
    co_return Status{};
  }
  // While a table exists its text replaces what the page sent, and the generation must change with
  // it, since the page's number does not describe the table's text. Without a table both arguments
  // stand.
  if (snapshot.csv_mode) {
    if (auto table = app.state<CsvSessionRegistry>()->text(window_label)) {
      content = std::move(table->text);
      generation = table->version;
    }
  }
  if (!snapshot.document_path) {
    // Empty untitled text is not worth a file; the entry is simply removed below.
    if (!content.empty()) {
      auto created = co_await create_and_bind(app, window_label, snapshot, std::move(content), generation);
      if (!created) co_return created;
    }
  } else {
    auto saved = co_await save_bound_vellum(app, window_label, snapshot, std::move(content),
                                           "Autosave flush: join error: ");
    if (!saved) co_return saved;
    registry.mark_saved(window_label, generation);
  }
  // Reached only after success, as the failures above return early and keep the entry. The lock is
  // still held here, so a save waiting for it finds the entry gone.
  registry.remove_entry(window_label);
  co_return Status{};
}

Task<Status> close_flush(App& app, std::string window_label) {
  auto snapshot = app.state<AutosaveRegistry>()->snapshot(window_label);
  if (!snapshot || !snapshot->dirty || snapshot->source == DocumentSource::kLocal) co_return Status{};
  // CSV mode without any table yet: the page's text is the document, as in text mode.
  const bool table_shown = snapshot->csv_mode && (snapshot->had_csv_session ||
                                                  app.state<CsvSessionRegistry>()->counters(window_label));
  // An entry that once had a CSV session but has no table now also takes this route and fails at
  // the table check, instead of saving the page's text in the table's place.
  if (table_shown) co_return co_await close_csv_flush(app, window_label, std::move(*snapshot));
  co_return co_await close_page_flush(app, window_label);
}

Task<Status> prepare_close(App& app, std::string window_label) {
  auto flushed = co_await close_flush(app, window_label);
  if (!flushed) co_return flushed;
  Windows* windows = app.services() ? app.services()->windows : nullptr;
  // Tested before the entry is removed, so a close that cannot happen keeps the entry along with
  // the window.
  if (!windows) co_return fail("Failed to close the window: no window service is available.");
  app.state<AutosaveRegistry>()->remove_entry(window_label);
  windows->destroy(window_label);
  co_return Status{};
}

}  // namespace tw
