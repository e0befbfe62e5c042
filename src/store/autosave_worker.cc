/*
 * Runs a detached thread that wakes about twice a second and claims the saves that are due. For
 * page text it only sends a request, and the answer is saved elsewhere; a CSV table it writes
 * itself under the file's save lock. The thread holds weak links to the application's services and
 * turns them into strong ones for a single tick, so it ends by itself once the application is
 * gone. A claimed job must be settled as saved or failed, here or through the page's answer.
 */
#include "store/autosave_worker.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <variant>
#include <vector>

#include "csv/session_registry.h"
#include "platform/services.h"
#include "store/autosave_registry.h"
#include "store/autosave_save.h"
#include "store/autosave_vellum.h"
#include "store/document_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"

namespace tw {
namespace {

using std::chrono::milliseconds;

// The wait between ticks limits how exact the timings below can be: text that becomes due just
// after a tick is picked up about 500 ms later, or later still if the tick's jobs take long.
constexpr milliseconds kTick{500};
constexpr AutosaveTiming kTiming{.idle_wait = milliseconds{1500},
                                 .save_interval = milliseconds{10000},
                                 .request_limit = std::chrono::seconds{5},
                                 .first_retry = std::chrono::seconds{2},
                                 .longest_retry = std::chrono::seconds{60}};

// What the thread keeps between ticks. Strong pointers here would keep the services alive for as
// long as the detached thread runs.
struct WeakLinks {
  std::weak_ptr<AutosaveRegistry> autosave;
  std::weak_ptr<DocumentRegistry> documents;
  std::weak_ptr<AppStorage> storage;
  std::weak_ptr<SaveCoordinator> saves;
  std::weak_ptr<CsvSessionRegistry> csv;
  std::weak_ptr<EventSink> events;
  Windows* windows = nullptr;  // none in core-only applications: every window then counts as existing
  std::weak_ptr<void> windows_owner;
  // An empty owner can mean that there never was one or that it has been destroyed. This flag
  // tells the two apart, since the weak pointer looks the same in both cases.
  bool windows_owned = false;
};

// Strong links for one tick. The raw windows pointer has no lifetime of its own; where there is an
// owner, windows_owner keeps it alive beside the pointer.
struct Links {
  std::shared_ptr<AutosaveRegistry> autosave;
  std::shared_ptr<DocumentRegistry> documents;
  std::shared_ptr<AppStorage> storage;
  std::shared_ptr<SaveCoordinator> saves;
  std::shared_ptr<CsvSessionRegistry> csv;
  std::shared_ptr<EventSink> events;
  Windows* windows = nullptr;
  std::shared_ptr<void> windows_owner;

  static std::optional<Links> lock(const WeakLinks& w) {
    Links l{w.autosave.lock(), w.documents.lock(), w.storage.lock(), w.saves.lock(), w.csv.lock(), w.events.lock(),
            w.windows, w.windows_owner.lock()};
    // It is all or nothing: with one service gone the application is shutting down, and a tick
    // must not run on the remainder.
    if (!l.autosave || !l.documents || !l.storage || !l.saves || !l.csv || !l.events) return std::nullopt;
    if (w.windows_owned && !l.windows_owner) return std::nullopt;
    return l;
  }

  // A closed window's entry may outlive it; nothing is sent there.
  bool window_exists(const std::string& label) const { return !windows || windows->exists(label); }
};

void diagnose(const std::string& line) { std::fprintf(stderr, "Autosave: %s\n", line.c_str()); }

void fail_csv_save(const Links& links, const DueTableSave& job, const std::string& message) {
  const bool first = links.autosave->record_failure(job.window_label, job.generation, message);
  // The event goes out only when record_failure returns true, so the registry decides whether a
  // repeated failure is announced again.
  if (first && links.window_exists(job.window_label)) emit_save_failed(*links.events, message);
}

// The worker writes a table's text itself, under the file's save lock, after checking that the entry
// still is what the job saw.
void run_csv_job(const Links& links, const DueTableSave& job) {
  AutosaveRegistry& registry = *links.autosave;
  if (!job.document_path) {
    registry.mark_failed(job.window_label);  // untitled text waits for its first save by the page
    return;
  }
  // This blocks the worker thread itself, so the tick's remaining jobs wait behind it.
  auto guard = links.saves->lock_blocking(SaveKey::for_path(*job.document_path));
  if (!guard) {
    registry.mark_failed(job.window_label);
    return;
  }
  auto snapshot = registry.snapshot(job.window_label);
  // The job was claimed before the lock was held. If it was made for generation 7 and the entry
  // now stands at 8, it is given up unwritten.
  if (!snapshot || !snapshot->dirty || snapshot->edit_generation != job.generation || !snapshot->document_id ||
      !snapshot->document_generation) {
    registry.mark_failed(job.window_label);
    return;
  }
  // The guard compares the grant with the job's path, which is the path that was locked. A
  // document that has moved since the claim is refused rather than written under the wrong lock.
  auto target = guard_vellum_write(*links.documents, *links.storage, job.window_label, *snapshot->document_id,
                                   *snapshot->document_generation, *job.document_path);
  if (!target) {
    const VellumWriteRefusal kind = target.error().kind;
    diagnose(kind == VellumWriteRefusal::kUnauthorized || kind == VellumWriteRefusal::kNotesGone
                 ? target.error().message
                 : std::string("CSV document authorization changed before save"));
    // A refusal is printed and ends the job, but unlike a failed read or write it sends no event
    // to the windows.
    registry.mark_failed(job.window_label);
    return;
  }
  // Read after the snapshot, so the text may hold edits newer than the job's generation but not
  // older ones; marking the job's generation as saved then claims no more than was written.
  auto table = links.csv->text(job.window_label);
  if (!table) {
    fail_csv_save(links, job, "Autosave could not read the active CSV table.");
    return;
  }
  // A tracked row that cannot be updated is only printed here, so the generation still counts as
  // saved once the text is on disk.
  auto written = write_vellum_now(*links.storage, *links.documents, *links.events, job.window_label, *target,
                                  table->text, snapshot->line_ending, snapshot->encoding,
                                  TrackedRowFailure::kIsOnlyReported);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    fail_csv_save(links, job, written.error().message);
    return;
  }
  registry.mark_saved(job.window_label, job.generation);
}

void run_tick(const Links& links) {
  auto csv_tables = links.csv->windows_with_table();
  // The windows with tables are collected first because the registry takes them into account when
  // it claims the due saves.
  auto jobs = links.autosave->claim_due_saves(links.autosave->clock->now(), kTiming, csv_tables);
  for (const DueSave& job : jobs) {
    if (const auto* request = std::get_if<DueContentRequest>(&job)) {
      // A claimed request for a window that no longer exists would get no answer, so it is marked
      // failed at once.
      if (links.window_exists(request->window_label))
        emit_request_id_event(*links.events, request->window_label, kRequestContentEvent, request->request_id);
      else
        links.autosave->mark_failed(request->window_label);
    } else {
      run_csv_job(links, std::get<DueTableSave>(job));
    }
  }
}

void autosave_worker_main(WeakLinks weak, std::shared_ptr<AutosaveClock> clock) {
  for (;;) {
    // The sleep comes before the links are locked, and they are dropped at the end of each round,
    // so the thread does not hold the services while it sleeps.
    clock->sleep_for(kTick);
    auto links = Links::lock(weak);
    if (!links) break;  // the application is gone
    run_tick(*links);
  }
  // The clock is held by its own shared pointer because it is still needed here, after the
  // registry may have been destroyed.
  clock->thread_finished();
}

}  // namespace

void emit_save_failed(EventSink& events, const std::string& message) {
  events.emit(kSaveFailedEvent, Json{{"message", message}}, "");
}

void start_autosave_worker(App& app) {
  WeakLinks weak{app.state<AutosaveRegistry>(), app.state<DocumentRegistry>(), app.state<AppStorage>(),
                 app.state<SaveCoordinator>(),  app.state<CsvSessionRegistry>(), app.event_sink()};
  if (app.services()) {
    weak.windows = app.services()->windows;
    weak.windows_owner = app.services_owner();
    weak.windows_owned = app.services_owner() != nullptr;
  }
  auto clock = app.state<AutosaveRegistry>()->clock;
  clock->thread_started();  // counted before it runs, so a manual clock waits for its first sleep
  // Nothing joins this thread; losing its weak links is what ends it.
  std::thread(autosave_worker_main, std::move(weak), std::move(clock)).detach();
}

}  // namespace tw
