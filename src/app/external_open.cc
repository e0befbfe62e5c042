/*
 * Turns arguments, second launches and drops into batches of paths, tracks the usable files and
 * grants the window access to the last one. Launch batches wait in a process-wide queue until the
 * shared objects exist, while drops have their own queue, drained by one task on the blocking
 * pool. Both end in handle_external_open, which stores a request and emits an event; the page then
 * takes all stored requests merged into one.
 */
#include "app/external_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "platform/services.h"
#include "store/notes_root.h"
#include "store/tracked_files.h"

namespace tw {
namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool iequals_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file: URL, as a URL parser and the file URI scheme give it.
std::optional<std::filesystem::path> file_url_to_path(std::string_view url) {
  std::string_view rest = url.substr(5);
  std::string normalized(rest);
  for (char& c : normalized)
    if (c == '\\') c = '/';  // special schemes treat backslashes as slashes
  rest = normalized;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string host(rest.substr(0, slash));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!host.empty() && host != "localhost") return std::nullopt;  // a share elsewhere has no local path
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  // Query and fragment are cut before decoding, so an encoded %3F or %23 stays part of the file
  // name.
  size_t end = rest.find_first_of("?#");
  rest = rest.substr(0, end);
  std::string path;
  // A URL without a leading slash is taken from the root: "file:notes.txt" gives "/notes.txt".
  if (rest.empty() || rest[0] != '/') path.push_back('/');
  for (size_t i = 0; i < rest.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      char decoded = static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      // A zero byte would end the path early in system calls that take C strings.
      if (decoded == '\0') return std::nullopt;
      path.push_back(decoded);
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // Dot segments are resolved after decoding, so encoded dots count too; this works on the text
  // and doesn't follow links.
  return std::filesystem::path(path).lexically_normal();
}

struct PendingOpenQueue {
  std::mutex mu;
  std::deque<PathBatch> batches;
};

PendingOpenQueue& pending_open_queue() {
  static PendingOpenQueue queue;
  return queue;
}

void log_external_open(const std::string& what, const std::string& cause) {
  std::fprintf(stderr, "[External Open] %s%s\n", what.c_str(), cause.c_str());
}

void drain_dropped_paths_blocking(App& app) {
  auto state = app.state<ExternalOpenState>();
  for (;;) {
    std::pair<std::string, PathBatch> entry;
    {
      MutexLock lock(state->drop_mu);
      // The flag is cleared under the same lock that finds the queue empty. A drop arriving at
      // that moment is either taken by this loop or sees the flag down and starts a new drain.
      if (state->drops.empty()) {
        state->drain_scheduled = false;
        return;
      }
      entry = std::move(state->drops.front());
      state->drops.pop_front();
    }
    // Runs outside the lock so that further drops can be queued while files are being handled.
    handle_external_open(app, entry.first, entry.second);
  }
}

}  // namespace

std::optional<std::filesystem::path> argument_to_path(std::string_view argument, const std::filesystem::path& base) {
  if (argument.empty() || argument[0] == '-') return std::nullopt;
  // File URLs must be recognized before the next test, which turns away anything containing "://".
  if (iequals_prefix(argument, "file:")) return file_url_to_path(argument);
  if (argument.find("://") != std::string_view::npos) return std::nullopt;
  std::filesystem::path path(argument);
  return path.is_absolute() ? path : base / path;
}

Json serialize_external_open_request(const ExternalOpenRequest& request) {
  Json out = Json::object();
  out["document"] = request.document ? serialize_document_descriptor(*request.document) : Json(nullptr);
  out["requestedCount"] = request.requested;
  out["acceptedCount"] = request.accepted;
  out["newlyTrackedCount"] = request.newly_tracked;
  out["skippedCount"] = request.skipped;
  return out;
}

// Paths that can't be used are skipped without stopping the batch, and a request is queued even
// when none is accepted. For a batch a, b, a of usable files, b and a are kept in that order,
// giving 3 requested, 2 accepted and 1 skipped, with a as the document.
void handle_external_open(App& app, const std::string& window, const PathBatch& batch) {
  if (batch.empty()) return;
  auto storage = app.state<AppStorage>();
  auto documents = app.state<DocumentRegistry>();

  // Walked from the end, so a file named twice counts once, at its last mention.
  std::vector<DocumentClassification> kept;
  std::set<std::filesystem::path> seen;
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
    auto classified = classify_document_path(*storage, *it);
    if (!classified) continue;
    // Duplicates are compared by canonical path, so two spellings of one file count once.
    if (!seen.insert(classified->canonical_path).second) continue;
    struct stat st {};
    if (::stat(classified->canonical_path.c_str(), &st) != 0) continue;
    if (static_cast<uint64_t>(st.st_size) > kMaxExternalFileBytes) continue;
    kept.push_back(*classified);
  }
  std::reverse(kept.begin(), kept.end());

  ExternalOpenRequest request;
  request.requested = batch.size();
  const DocumentClassification* last = nullptr;
  for (const auto& file : kept) {
    auto inserted = track_file_if_absent(*storage, file.canonical_path, file.source == DocumentSource::kLocal);
    if (!inserted) {
      log_external_open("Failed to track an incoming file: ", inserted.error().message);
      continue;
    }
    ++request.accepted;
    if (*inserted) ++request.newly_tracked;
    // Set after tracking succeeds, so a final file that couldn't be tracked leaves the one before
    // it as the document.
    last = &file;
  }
  if (last) {
    // If the grant fails, the request still goes out with its counts but no document.
    auto granted = issue_document_grant(*documents, window, last->canonical_path, last->source,
                                        permissions_for_source(last->source));
    if (granted) {
      request.document = document_descriptor_from_grant(*granted);
    } else {
      log_external_open("Failed to authorize an incoming file: ", granted.error().message);
    }
  }
  if (request.newly_tracked > 0) emit_event_to_all(app.events(), "files://recent-updated");
  request.skipped = request.requested > request.accepted ? request.requested - request.accepted : 0;
  auto state = app.state<ExternalOpenState>();
  {
    MutexLock lock(state->request_mu);
    // Stored before the event is sent, so a page that reacts at once finds it.
    state->requests.push_back(std::move(request));
  }
  emit_event_to_all(app.events(), "files://external-open-pending");
}

std::optional<ExternalOpenRequest> take_external_open_requests(ExternalOpenState& state) {
  std::deque<ExternalOpenRequest> taken;
  {
    MutexLock lock(state.request_mu);
    // Swapping empties the queue in one step, and the merging then needs no lock.
    taken.swap(state.requests);
  }
  if (taken.empty()) return std::nullopt;
  ExternalOpenRequest merged = taken.front();
  for (size_t i = 1; i < taken.size(); ++i) {
    // A later request without a document keeps the earlier one, while the counts are still added.
    if (taken[i].document) merged.document = taken[i].document;
    merged.requested += taken[i].requested;
    merged.accepted += taken[i].accepted;
    merged.newly_tracked += taken[i].newly_tracked;
    merged.skipped += taken[i].skipped;
  }
  return merged;
}

// Handling a batch uses all three objects, so waiting batches stay queued until each exists.
bool external_open_states_ready(const App& app) {
  return app.state<AppStorage>() && app.state<DocumentRegistry>() && app.state<ExternalOpenState>();
}

std::vector<PathBatch> drain_pending_open_paths(bool ready) {
  // Not being ready leaves the queue as it is, so nothing is lost.
  if (!ready) return {};
  auto& queue = pending_open_queue();
  std::lock_guard lock(queue.mu);
  std::vector<PathBatch> out(std::make_move_iterator(queue.batches.begin()),
                             std::make_move_iterator(queue.batches.end()));
  queue.batches.clear();
  return out;
}

// The batch joins the queue before draining, so it is handled after those already waiting, or
// waits with them if the shared objects are missing.
void forward_paths_to_main(App& app, PathBatch batch) {
  if (batch.empty()) return;
  {
    auto& queue = pending_open_queue();
    std::lock_guard lock(queue.mu);
    queue.batches.push_back(std::move(batch));
  }
  for (const auto& waiting : drain_pending_open_paths(external_open_states_ready(app)))
    handle_external_open(app, "main", waiting);
}

void focus_main_window(App& app) {
  if (app.services() && app.services()->windows) app.services()->windows->focus("main");
}

void on_second_instance(App& app, const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
  // The window comes forward even when the second launch named no files.
  focus_main_window(app);
  PathBatch batch;
  // Starts at 1 because the first argument is the program's own path.
  for (size_t i = 1; i < arguments.size(); ++i)
    if (auto path = argument_to_path(arguments[i], cwd)) batch.push_back(std::move(*path));
  forward_paths_to_main(app, std::move(batch));
}

void open_startup_paths(App& app, const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
  for (const auto& waiting : drain_pending_open_paths(external_open_states_ready(app)))
    handle_external_open(app, "main", waiting);
  PathBatch batch;
  for (size_t i = 1; i < arguments.size(); ++i)
    if (auto path = argument_to_path(arguments[i], cwd)) batch.push_back(std::move(*path));
  // Noted now because the batch is moved away on the next line.
  bool any = !batch.empty();
  forward_paths_to_main(app, std::move(batch));
  if (any) focus_main_window(app);
}

void queue_dropped_paths(App& app, const std::string& window, PathBatch batch) {
  if (batch.empty()) return;
  auto state = app.state<ExternalOpenState>();
  {
    MutexLock lock(state->drop_mu);
    state->drops.emplace_back(window, std::move(batch));
    // A drain already scheduled will pick this drop up, so drops are handled one after another.
    if (state->drain_scheduled) return;
    state->drain_scheduled = true;
  }
  if (!app.runtime().blocking_pool().post([&app] { drain_dropped_paths_blocking(app); })) {
    MutexLock lock(state->drop_mu);
    // Lowering the flag lets the next drop schedule a drain, which also takes the one left in the
    // queue.
    state->drain_scheduled = false;
  }
}

}  // namespace tw
