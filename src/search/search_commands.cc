/*
 * Answers the sidebar search and its cancel command for a window. A search reads its arguments,
 * takes a ticket from the window's shared search state, runs on the blocking runner with the
 * ticket's cancel flag, and then has its ranked results granted and written as JSON. Granting
 * comes last because it fills each result's document id and generation and drops the results that
 * get none. The cancel command reaches a running search only through that shared state, keyed by
 * window and request sequence.
 */
#include "search/search_commands.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "command/arguments.h"
#include "search/sidebar_search.h"
#include "store/notes_root.h"

namespace tw::search {

namespace {

// Handed to the argument readers with each key; the same text registers the command in kCommands.
constexpr char kSearch[] = "search_sidebar_files";

// Guards before_search_hook, which the setter writes and a search reads from the blocking runner.
std::mutex hook_mu;
std::function<void()> before_search_hook;

// Absent and null both mean false.
Result<bool> read_option(std::string_view key, const Request& req) {
  const Json* body = req.json_body();
  if (body && body->is_object()) {
    auto it = body->find(key);
    if (it == body->end() || it->is_null()) return false;
  }
  // A body that is absent or not an object also gets here, so it is left to read_bool_argument
  // instead of counting as false.
  return read_bool_argument(kSearch, key, req);
}

struct SearchArgs {
  SidebarSearchRequest request;
  std::uint64_t request_id = 0;
};

// The first argument that cannot be read ends the reading with its error. The limit is already
// clamped here: none becomes the default, 0 becomes 1, and a large one is cut to kMaxSearchLimit.
Result<SearchArgs> read_search_args(const Request& req) {
  SearchArgs args;
  auto query = read_string_argument(kSearch, "query", req);
  if (!query) return fail(query.error());
  args.request.query = std::move(query).value();
  auto filter_mode = read_string_argument(kSearch, "filterMode", req);
  if (!filter_mode) return fail(filter_mode.error());
  args.request.filter_mode = std::move(filter_mode).value();
  auto limit = read_optional_u64_argument(kSearch, "limit", req);
  if (!limit) return fail(limit.error());
  args.request.limit = effective_search_limit(*limit);
  auto request_id = read_u64_argument(kSearch, "requestId", req);
  if (!request_id) return fail(request_id.error());
  args.request_id = *request_id;
  // Each key is paired with a pointer into args.request.options, so writing through the pointer
  // fills the request itself.
  for (auto [key, flag] : {std::pair{"caseSensitive", &args.request.options.case_sensitive},
                           std::pair{"wholeWord", &args.request.options.whole_word},
                           std::pair{"useRegex", &args.request.options.use_regex}}) {
    auto value = read_option(key, req);
    if (!value) return fail(value.error());
    *flag = *value;
  }
  return args;
}

// An empty optional becomes null, so its key stays in the answer.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json fragments_json(const std::vector<HighlightFragment>& fragments) {
  Json list = Json::array();
  for (const HighlightFragment& f : fragments) list.push_back(Json{{"text", f.text}, {"is_match", f.is_match}});
  return list;
}

Task<Answer> search_sidebar_files_command(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  auto state = app.state<SidebarSearchState>();
  if (!storage || !registry || !state) co_return Answer::error("The search is not available.");
  auto args = read_search_args(req);
  if (!args) co_return Answer::error(args.error());

  const std::string window = req.window;
  const LatestRequests::Ticket ticket = state->begin(window, req.sequence);
  const AppStorage db = *storage;
  // The search below captures locals by reference; they live in the coroutine's frame, which
  // outlasts the awaited work.
  const SidebarSearchRequest& request = args->request;
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto blocking_search = app.runtime().blocking("sidebar search task", [&] {
    std::function<void()> hook;
    {
      // Copied under the lock but called outside it, so a hook that blocks, or sets another hook,
      // does not hold hook_mu.
      std::lock_guard lock(hook_mu);
      hook = before_search_hook;
    }
    if (hook) hook();
    return run_sidebar_search(db, request, *ticket.cancelled);
  });
  auto joined = co_await blocking_search;
  if (!joined) co_return Answer::error(joined.error());
  (void)state->finish(window, ticket.number);
  // Two layers of failure: `joined` tells whether the task ran, `searched` whether the search
  // succeeded. The ticket is finished between the two checks, so a search that ran but failed is
  // finished too.
  auto searched = std::move(joined).value();
  if (!searched) co_return Answer::error(searched.error());

  Json answer = Json::array();
  for (const SearchResult& result : grant_search_results(db, *registry, window, std::move(searched).value())) {
    answer.push_back(search_result_json(result));
  }
  co_return Answer::ok(std::move(answer));
}

// Succeeds with null even when there is no search state to cancel in.
Answer cancel_sidebar_search_command(App& app, Request& req) {
  if (auto state = app.state<SidebarSearchState>()) state->cancel(req.window, req.sequence);
  return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    async_command("search_sidebar_files", search_sidebar_files_command),
    sync_command("cancel_sidebar_search", cancel_sidebar_search_command),
};

}  // namespace

std::span<const Command> search_commands() { return kCommands; }

// Keeps the ranked order but may return fewer results than it got. One is dropped when its path
// cannot be classified, its grant fails, or its source differs from the ranked one: a walked file
// without a tracked row is ranked as "vellums", so it goes if its path classifies as another
// source.
std::vector<SearchResult> grant_search_results(const AppStorage& storage, DocumentRegistry& registry,
                                               const std::string& window, std::vector<SearchResult> results) {
  std::vector<SearchResult> granted;
  granted.reserve(results.size());
  // The folder's setting is read once, not once a result.
  const Result<std::filesystem::path> notes_root = ensure_notes_root_dir(storage, false);
  // A failed notes_root does not stop the loop; it is passed on for classify_document_path to
  // judge with each path.
  for (SearchResult& result : results) {
    auto classified = classify_document_path(notes_root, result.path);
    if (!classified || document_source_name(classified->source) != result.source) continue;
    auto grant = issue_document_grant(registry, window, classified->canonical_path, classified->source,
                                      permissions_for_source(classified->source));
    if (!grant) continue;
    result.document_id = grant->document_id;
    result.document_generation = grant->generation;
    granted.push_back(std::move(result));
  }
  return granted;
}

// JSON has no NaN or infinity, so those become null. For example, 0.1f is spelled "0.1" and read
// back as the double 0.1, where a plain widening would give 0.10000000149011612.
Json score_json(float score) {
  if (!std::isfinite(score)) return nullptr;
  // The shortest digits of the 32-bit value, carried as the double they spell, so the JSON writer's
  // own shortest form gives those digits back instead of the float's 64-bit expansion.
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, score);
  *end = '\0';
  return std::strtod(digits, nullptr);
}

Json search_result_json(const SearchResult& r) {
  Json lines = Json::array();
  for (const MatchedLine& line : r.matched_lines) {
    lines.push_back(Json{{"line_number", line.line_number}, {"fragments", fragments_json(line.fragments)}});
  }
  return Json{{"path", r.path},
              {"file_name", r.file_name},
              {"extension", optional_json(r.extension)},
              {"source", r.source},
              {"size_bytes", optional_json(r.size_bytes)},
              {"file_modified_app_at", optional_json(r.file_modified_app_at)},
              {"file_modified_disk_at", optional_json(r.file_modified_disk_at)},
              {"matched_lines", std::move(lines)},
              {"match_count", r.match_count},
              {"filename_fragments", fragments_json(r.filename_fragments)},
              {"filename_score", score_json(r.filename_score)},
              {"content_score", score_json(r.content_score)},
              {"freshness_score", score_json(r.freshness_score)},
              {"usage_score", score_json(r.usage_score)},
              {"final_score", score_json(r.final_score)},
              {"document_id", r.document_id},
              {"document_generation", r.document_generation}};
}

// An empty function removes the hook; a search that has already copied the old one still calls it.
void set_before_sidebar_search_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mu);
  before_search_hook = std::move(hook);
}

}  // namespace tw::search
