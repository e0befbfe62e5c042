/*
 * Serves the editor's find box. A scan counts the matches of a query in the text sent with the
 * request, on the blocking pool, and hands the result over to the window's shared find state. A
 * selection request then places the current match from that kept scan, without the text being sent
 * or searched again. Cancelling stops the window's run and forgets its scan. Each scan or
 * selection answer repeats the request id it was asked with.
 */
#include "search/commands/find_commands.h"

#include <memory>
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
  std::uint64_t selection_from = 0;
  std::uint64_t selection_to = 0;
  std::uint64_t request_id = 0;
};

struct SelectionArgs {
  std::uint64_t selection_from = 0;
  std::uint64_t selection_to = 0;
  std::uint64_t request_id = 0;
};

// The editor's whole text, moved out of the request body rather than copied: it can be hundreds of MB.
Result<std::string> take_text_argument(Request& req) {
  if (Json* body = std::get_if<Json>(&req.body); body && body->is_object()) {
    auto it = body->find("text");
    // The move takes the text out of the request itself, so it can be read this way only once.
    if (it != body->end() && it->is_string()) return std::move(it->get_ref<std::string&>());
  }
  // A body that is not an object, or a text that is missing or not a string, is left to the
  // ordinary reader, which also words the error.
  return read_string_argument(kScan, "text", req);
}

Result<SelectionArgs> read_selection_args(std::string_view command, const Request& req) {
  SelectionArgs args;
  // Arguments are read in a fixed order and the first bad one ends the reading, so a request with
  // several faults reports just one.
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
  // Reads under the scan's own command name, so that an error names the command that was called.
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
  // Begun only once the arguments have been read, so a malformed request starts no run.
  const LatestRequests::Ticket run = state->runs.begin(window, req.sequence);

  // The captures can be references because args, run and state live in the coroutine's frame,
  // which stays suspended until the job has finished and resumes it.
  auto counted = co_await app.runtime().blocking("find scan task", [&args, &run, &state] {
    const FindQuery query{args->search, args->case_sensitive, args->whole_word, args->use_regex};
    return editor_find_scan_blocking(args->text, query, args->selection_from, args->selection_to, *run.cancelled,
                                     state->limits);
  });
  // Two layers can fail: the outer result when the job threw or could not be queued, the inner one
  // when the scan itself reports an error.
  if (!counted) co_return Answer::error(counted.error());
  if (!counted->ok()) co_return Answer::error(counted->error());
  FindScanOutcome outcome = std::move(counted->value());
  // Copies the counts out first, since the next statement moves the scan away.
  FindScanResult result{args->request_id, outcome.scan.match_count, outcome.current_match, outcome.scan.approximate};
  finish_find_run(*state, window, run.number, std::move(outcome.scan));
  co_return Answer::ok(find_scan_result_json(result));
}

Answer editor_find_selection(App& app, Request& req) {
  TW_ARG(args, read_selection_args(kSelection, req));
  // With no find state or no kept scan, the answer is this zero count, not an error.
  FindScanResult result{args.request_id, 0, 0, false};
  auto state = app.state<EditorFindState>();
  if (!state) return Answer::ok(find_scan_result_json(result));
  if (auto scan = state->results.get(req.window)) {
    result.match_count = scan->match_count;
    result.approximate = scan->approximate;
    result.current_match = current_match_of(*scan, args.selection_from, args.selection_to);
  }
  return Answer::ok(find_scan_result_json(result));
}

Answer cancel_editor_find(App& app, Request& req) {
  auto state = app.state<EditorFindState>();
  if (!state) return Answer::ok();
  // In this order: a count finishing between the two finds itself overtaken, or its scan is forgotten.
  state->runs.cancel(req.window, req.sequence);
  // Until another scan is kept, selection requests from this window answer with zero matches.
  state->results.forget(req.window);
  return Answer::ok();
}

// Only the scan is asynchronous, as it alone awaits blocking work; the other two just consult the
// shared state.
constexpr Command kCommands[] = {
    async_command(kScan, editor_find_scan),
    sync_command(kSelection, editor_find_selection),
    sync_command("cancel_editor_find", cancel_editor_find),
};

}  // namespace

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const Command> editor_find_commands() { return kCommands; }

Json find_scan_result_json(const FindScanResult& result) {
  return Json{{"requestId", result.request_id},
              {"matchCount", result.match_count},
              {"currentMatch", result.current_match},
              {"approximate", result.approximate}};
}

}  // namespace tw::search
