#include "store/autosave_worker.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "csv/session_registry.h"
#include "platform/services.h"
#include "store/autosave_registry.h"
#include "store/autosave_save.h"
#include "store/autosave_vellum.h"
#include "store/document_registry.h"
#include "store/notes_root.h"
#include "store/save_coordinator.h"
#include "store/storage.h"

namespace tw {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTick{500};
constexpr milliseconds kIdleWait{1500};
constexpr milliseconds kSaveInterval{10000};
constexpr std::chrono::seconds kRequestLimit{5};

struct WeakLinks {
  std::weak_ptr<AutosaveRegistry> autosave;
  std::weak_ptr<DocumentRegistry> documents;
  std::weak_ptr<AppStorage> storage;
  std::weak_ptr<SaveCoordinator> saves;
  std::weak_ptr<CsvSessionRegistry> csv;
  std::weak_ptr<EventSink> events;
  Windows* windows = nullptr;  // none in core-only applications: every window then counts as existing
  std::weak_ptr<void> windows_owner;
  bool windows_owned = false;
};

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
    if (!l.autosave || !l.documents || !l.storage || !l.saves || !l.csv || !l.events) return std::nullopt;
    if (w.windows_owned && !l.windows_owner) return std::nullopt;
    return l;
  }

  // A closed window's entry may outlive it; nothing is sent there.
  bool window_exists(const std::string& label) const { return !windows || windows->exists(label); }
};

struct RequestJob {
  std::string label;
  std::uint64_t request_id;
};

struct CsvJob {
  std::string label;
  std::optional<std::filesystem::path> path;
  std::uint64_t generation;
};

using Job = std::variant<RequestJob, CsvJob>;

// Whole milliseconds from `then` to `now`, truncated; zero when `then` lies ahead.
std::int64_t elapsed_ms(AutosaveInstant now, AutosaveInstant then) {
  return now <= then ? 0 : std::chrono::duration_cast<milliseconds>(now - then).count();
}

// The windows that show a CSV table now.
std::unordered_set<std::string> windows_with_csv_table(CsvSessionRegistry& csv) {
  std::unordered_set<std::string> labels;
  std::lock_guard lock(csv.sessions_mu);
  for (const auto& [label, session] : csv.sessions)
    if (session) labels.insert(label);
  return labels;
}

std::vector<Job> collect_jobs(AutosaveRegistry& registry, AutosaveInstant now,
                              const std::unordered_set<std::string>& csv_tables) {
  std::vector<Job> jobs;
  std::lock_guard lock(registry.mu);
  for (auto& [label, e] : registry.entries) {
    if (e.source == DocumentSource::kLocal) continue;
    if (e.csv_mode && csv_tables.contains(label)) e.had_csv_session = true;
    if (e.saving) {
      if (e.request_sent_at && now - *e.request_sent_at > kRequestLimit) {
        e.saving = false;  // given up: a later tick asks again while the entry is still due
        e.request_id.reset();
        e.request_sent_at.reset();
      }
      continue;
    }
    if (!e.dirty() || e.failed_generation == e.edit_generation) continue;
    const bool due = (e.last_change_at && elapsed_ms(now, *e.last_change_at) >= kIdleWait.count()) ||
                     (e.last_save_at && elapsed_ms(now, *e.last_save_at) >= kSaveInterval.count());
    if (!due) continue;
    e.saving = true;
    if (e.csv_mode && e.had_csv_session) {
      jobs.push_back(CsvJob{label, e.document_path, e.edit_generation});
    } else {
      e.request_id = e.request_sequence++;
      e.request_sent_at = now;
      jobs.push_back(RequestJob{label, *e.request_id});
    }
  }
  return jobs;
}

void diagnose(const std::string& line) { std::fprintf(stderr, "Autosave: %s\n", line.c_str()); }

void fail_csv_save(const Links& links, const CsvJob& job, const std::string& message) {
  record_autosave_failure(*links.autosave, job.label, job.generation, message);
  if (links.window_exists(job.label)) emit_save_failed(*links.events, message);
}

// The worker writes a table's text itself, under the file's save lock, after checking that the entry
// still is what the job saw.
void run_csv_job(const Links& links, const CsvJob& job) {
  AutosaveRegistry& registry = *links.autosave;
  if (!job.path) {
    mark_autosave_failed(registry, job.label);  // untitled text waits for its first save by the page
    return;
  }
  auto guard = links.saves->lock_blocking(SaveKey::for_path(*job.path));
  if (!guard) {
    mark_autosave_failed(registry, job.label);
    return;
  }
  auto snapshot = snapshot_autosave_entry(registry, job.label);
  if (!snapshot || !snapshot->dirty || snapshot->edit_generation != job.generation || !snapshot->document_id ||
      !snapshot->document_generation) {
    mark_autosave_failed(registry, job.label);
    return;
  }
  auto target = authorize_vellum_write(*links.documents, job.label, *snapshot->document_id,
                                       *snapshot->document_generation);
  if (!target) {
    diagnose(target.error());
    mark_autosave_failed(registry, job.label);
    return;
  }
  if (paths_differ(target->document.canonical_path, *job.path) ||
      target->document.source != DocumentSource::kVellums || !ensure_within_notes_root(*links.storage, target->document)) {
    diagnose("CSV document authorization changed before save");
    mark_autosave_failed(registry, job.label);
    return;
  }
  auto table = csv_session_text(*links.csv, job.label);
  if (!table) {
    fail_csv_save(links, job, "Autosave could not read the active CSV table.");
    return;
  }
  auto written = write_vellum_now(*links.storage, *links.documents, *links.events, job.label, *target, table->text,
                                  snapshot->line_ending, snapshot->encoding);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    fail_csv_save(links, job, written.error());
    return;
  }
  mark_autosave_saved(registry, job.label, job.generation);
}

void run_tick(const Links& links) {
  auto csv_tables = windows_with_csv_table(*links.csv);
  auto jobs = collect_jobs(*links.autosave, links.autosave->clock->now(), csv_tables);
  for (const Job& job : jobs) {
    if (const auto* request = std::get_if<RequestJob>(&job)) {
      if (links.window_exists(request->label))
        emit_request_id_event(*links.events, request->label, kRequestContentEvent, request->request_id);
      else
        mark_autosave_failed(*links.autosave, request->label);
    } else {
      run_csv_job(links, std::get<CsvJob>(job));
    }
  }
}

void autosave_worker_main(WeakLinks weak, std::shared_ptr<AutosaveClock> clock) {
  for (;;) {
    clock->sleep_for(kTick);
    auto links = Links::lock(weak);
    if (!links) break;  // the application is gone
    run_tick(*links);
  }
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
  std::thread(autosave_worker_main, std::move(weak), std::move(clock)).detach();
}

}  // namespace tw
