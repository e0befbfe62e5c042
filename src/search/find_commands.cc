/*
 * Serves the editor's find: a scan counts the matches in a text sent with the request, a selection
 * change is answered from the stored scan without the text, and a cancel drops both the running
 * count and the stored scan. The commands share one EditorFindState keyed by window, with `runs`
 * and `latest_tokens` under `runs_mu` and `results` under `results_mu`. A scan registers its run,
 * counts on a blocking task, then publishes through finish_find_run, which compares tokens. Code
 * needing both mutexes takes `runs_mu` first.
 */
#include "search/find_commands.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "command/arguments.h"

namespace tw::search {
namespace {

constexpr char kScan[] = "editor_find_scan";
constexpr char kSelection[] = "editor_find_selection";

struct ScanArgs {
  std::string text;
  std::string search;
  bool case_sensitive = false;
  bool whole_word = false;
  bool use_regex = false;
  // Both ends are UTF-16 positions, since they are compared with the stored spans, which count in
  // those units.
  std::uint64_t selection_from = 0;
  std::uint64_t selection_to = 0;
  // Only echoed in the answer so the caller can pair the two; which count is newest is decided by
  // the run's token.
  std::uint64_t request_id = 0;
};

struct SelectionArgs {
  std::uint64_t selection_from = 0;
  std::uint64_t selection_to = 0;
  std::uint64_t request_id = 0;
};

// The editor's whole text, moved out of the request body rather than copied: it can be hundreds of MB.
Result<std::string> take_text_argument(Request& req) {
  // The move leaves the body's "text" emptied of its content, so it can be taken once per request.
  // A body of another shape, or a "text" that is no string, goes to the common reader below.
  if (Json* body = std::get_if<Json>(&req.body); body && body->is_object()) {
    auto it = body->find("text");
    if (it != body->end() && it->is_string()) return std::move(it->get_ref<std::string&>());
  }
  return read_string_argument(kScan, "text", req);
}

Result<SelectionArgs> read_selection_args(std::string_view command, const Request& req) {
  SelectionArgs args;
  auto from = read_u64_argument(command, "selectionFrom", req);
  if (!from) return fail(from.error());
  auto to = read_u64_argument(command, "selectionTo", req);
  if (!to) return fail(to.error());
  auto request_id = read_u64_argument(command, "requestId", req);
  if (!request_id) return fail(request_id.error());
  return SelectionArgs{*from, *to, *request_id};
}

Result<ScanArgs> read_scan_args(Request& req) {
  ScanArgs args;
  auto text = take_text_argument(req);
  if (!text) return fail(text.error());
  args.text = std::move(*text);
  auto search = read_string_argument(kScan, "search", req);
  if (!search) return fail(search.error());
  args.search = std::move(*search);
  for (auto [key, flag] : {std::pair{"caseSensitive", &args.case_sensitive},
                           std::pair{"wholeWord", &args.whole_word}, std::pair{"useRegex", &args.use_regex}}) {
    auto value = read_bool_argument(kScan, key, req);
    if (!value) return fail(value.error());
    *flag = *value;
  }
  auto selection = read_selection_args(kScan, req);
  if (!selection) return fail(selection.error());
  args.selection_from = selection->selection_from;
  args.selection_to = selection->selection_to;
  args.request_id = selection->request_id;
  return args;
}

Task<Answer> editor_find_scan(App& app, Request& req) {
  auto args = read_scan_args(req);
  if (!args) co_return Answer::error(args.error());
  auto state = app.state<EditorFindState>();
  if (!state) co_return Answer::error("Editor find is not available.");
  const std::string window = req.window;
  // Registered only after the arguments were read, so a malformed request leaves the running count
  // alone, and before the await, so a cancel arriving meanwhile finds the run.
  std::shared_ptr<EditorFindRun> run = begin_find_run(*state, window, args->request_id);

  // The lambda borrows `args` and `run` from the coroutine's frame, so both must outlive the
  // count.
  auto counted = co_await app.runtime().blocking("find scan task", [&args, &run] {
    const FindQuery query{args->search, args->case_sensitive, args->whole_word, args->use_regex};
    return editor_find_scan_blocking(args->text, query, args->selection_from, args->selection_to, run->cancelled);
  });
  // Two layers can fail: the blocking task itself, then the count inside it.
  if (!counted) co_return Answer::error(counted.error());
  if (!counted->ok()) co_return Answer::error(counted->error());
  FindScanOutcome outcome = std::move(counted->value());
  // Built before the scan is moved away below. A count overtaken after its last cancel check still
  // answers its own request, though its scan is not stored.
  FindScanResult result{args->request_id, outcome.scan.match_count, outcome.current_match, outcome.scan.approximate};
  finish_find_run(*state, window, std::move(run), std::move(outcome.scan));
  co_return Answer::ok(find_scan_result_json(result));
}

Answer editor_find_selection(App& app, Request& req) {
  TW_ARG(args, read_selection_args(kSelection, req));
  FindScanResult result{args.request_id, 0, 0, false};
  auto state = app.state<EditorFindState>();
  if (!state) return Answer::ok(find_scan_result_json(result));
  std::lock_guard lock(state->results_mu);
  auto it = state->results.find(req.window);
  if (it != state->results.end()) {
    const StoredFindScan& scan = it->second->scan;
    result.match_count = scan.match_count;
    result.approximate = scan.approximate;
    // One-based, 0 when the scan is approximate or not every span was kept. With spans [2,5) and
    // [9,12), a selection 9 to 12 gives 2, a caret at 6 gives the following match, 2, and a caret
    // at 20 wraps to 1.
    result.current_match = current_match_of(scan, args.selection_from, args.selection_to);
  }
  return Answer::ok(find_scan_result_json(result));
}

Answer cancel_editor_find(App& app, Request& req) {
  auto state = app.state<EditorFindState>();
  if (!state) return Answer::ok();
  std::lock_guard runs_lock(state->runs_mu);
  // Setting the flag is not enough: a count past its last check would still store its scan. The
  // new token makes finish_find_run turn it down.
  state->latest_tokens[req.window] = ++state->next_token;
  if (auto it = state->runs.find(req.window); it != state->runs.end()) {
    it->second->cancelled.store(true);
    state->runs.erase(it);
  }
  std::lock_guard results_lock(state->results_mu);
  state->results.erase(req.window);
  return Answer::ok();
}

constexpr Command kCommands[] = {
    async_command(kScan, editor_find_scan),
    sync_command(kSelection, editor_find_selection),
    sync_command("cancel_editor_find", cancel_editor_find),
};

}  // namespace

std::span<const Command> editor_find_commands() { return kCommands; }

std::shared_ptr<EditorFindRun> begin_find_run(EditorFindState& state, const std::string& window,
                                              std::uint64_t request_id) {
  auto run = std::make_shared<EditorFindRun>();
  run->request_id = request_id;
  std::lock_guard lock(state.runs_mu);
  // One counter serves all windows, so tokens never repeat between runs: if window A gets 5, B 6
  // and A again 7, A's first run no longer matches its latest token.
  run->token = ++state.next_token;
  state.latest_tokens[window] = run->token;
  auto [it, inserted] = state.runs.try_emplace(window, run);
  if (!inserted) {
    it->second->cancelled.store(true);
    it->second = run;
  }
  return run;
}

void finish_find_run(EditorFindState& state, const std::string& window, std::shared_ptr<EditorFindRun> run,
                     StoredFindScan scan) {
  std::lock_guard runs_lock(state.runs_mu);
  auto it = state.runs.find(window);
  // Compared by identity, because a newer count may already occupy the window's entry and must
  // stay cancellable.
  if (it != state.runs.end() && it->second == run) state.runs.erase(it);
  auto latest = state.latest_tokens.find(window);
  if (latest == state.latest_tokens.end() || latest->second != run->token) return;
  run->scan = std::move(scan);
  // Taken with `runs_mu` still held: otherwise a cancel could slip in after the token check, and
  // the scan it meant to drop would be stored afterwards.
  std::lock_guard results_lock(state.results_mu);
  state.results[window] = std::move(run);
}

Json find_scan_result_json(const FindScanResult& result) {
  return Json{{"requestId", result.request_id},
              {"matchCount", result.match_count},
              {"currentMatch", result.current_match},
              {"approximate", result.approximate}};
}

}  // namespace tw::search
