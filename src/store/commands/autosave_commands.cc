/*
 * Turns the page's autosave requests into operations on the sending window's entry in the autosave
 * registry, and runs the explicit save of untitled text. Handlers parse their arguments first, so
 * a malformed request is answered with an error before shared state is touched, and then find the
 * shared objects through the app. The short handlers finish during dispatch, while submission,
 * flush and close are coroutines that answer when their file work ends. The explicit save mixes
 * the two: a synchronous handler notes the edit generation and starts a detached coroutine, which
 * takes the window's save lock, moves to the workers, saves, and answers through the request it
 * now owns.
 */
#include "store/commands/autosave_commands.h"

#include <chrono>
#include <coroutine>
#include <exception>

#include "command/arguments.h"
#include "langnaming/naming.h"
#include "platform/async_mutex.h"
#include "platform/task.h"
#include "store/autosave_registry.h"
#include "store/autosave_save.h"
#include "store/autosave_vellum.h"
#include "store/save_coordinator.h"

namespace tw {
namespace {

using files::LineEnding;
using files::TextEncoding;

// TW_ARG for coroutine handlers.
#define AUTOSAVE_CO_ARG(var, expr)                                          \
  auto var##_result = (expr);                                               \
  if (!var##_result) co_return ::tw::Answer::error(var##_result.error()); \
  auto var = std::move(var##_result).value()

Answer status_answer(const Status& status) { return status ? Answer::ok() : Answer::error(status.error()); }

// The window's entry is bound to a document whose grant was withdrawn (the vellum was deleted).
bool bound_grant_gone(DocumentRegistry& documents, const AutosaveSnapshot& snapshot,
                      const std::string& window_label) {
  // An entry without a document id counts as not gone. The generation plays no part in this test,
  // so a vellum that was merely renamed still counts as granted.
  return snapshot.document_id && !documents.is_granted_to(*snapshot.document_id, window_label);
}

Answer activate_untitled_command(App& app, Request& req) {
  TW_ARG(hint, read_string_argument("autosave_activate_untitled", "languageHint", req));
  TW_ARG(eol_text, read_string_argument("autosave_activate_untitled", "eol", req));
  TW_ARG(encoding_text, read_string_argument("autosave_activate_untitled", "encoding", req));
  auto eol = files::parse_line_ending(eol_text);
  if (!eol) return Answer::error(eol.error());
  auto encoding = files::parse_encoding_name(encoding_text);
  if (!encoding) return Answer::error(encoding.error());

  auto& registry = *app.state<AutosaveRegistry>();
  auto snapshot = registry.snapshot(req.window);
  const bool grant_gone = snapshot && bound_grant_gone(*app.state<DocumentRegistry>(), *snapshot, req.window);
  // The withdrawn document's id is handed over rather than a bare flag, so the call names which
  // document was found gone. It is empty when there is no entry, when the entry is bound to no
  // document, or when the grant still stands.
  registry.activate_untitled(req.window, hint, *eol, *encoding,
                             grant_gone ? snapshot->document_id : std::optional<std::string>());
  return Answer::ok();
}

// The grant's format when a read recorded one, else the settings' defaults.
std::pair<LineEnding, TextEncoding> activation_format(const AppStorage& storage, const AuthorizedDocument& document) {
  // The line ending doubles as the sign that a read took place. The encoding cannot serve for
  // that, because a grant nobody has read yet already says UTF-8.
  if (document.line_ending) return {*document.line_ending, document.encoding};
  auto eol_setting = get_app_setting_value(storage, "default_line_ending");
  // Only the exact text "crlf" selects CRLF. A failed lookup, a missing setting and any other
  // text, "CRLF" included, all give LF.
  LineEnding eol = eol_setting && *eol_setting == std::optional<std::string>("crlf") ? LineEnding::kCrlf
                                                                                      : LineEnding::kLf;
  TextEncoding encoding = TextEncoding::kUtf8;
  // A setting that cannot be read, is missing or names no known encoding leaves UTF-8 in place, so
  // a bad setting cannot make an activation fail. The double dereference below unwraps the
  // lookup's result first and the optional text second.
  if (auto setting = get_app_setting_value(storage, "default_encoding"); setting && *setting) {
    if (auto parsed = files::parse_encoding_name(**setting)) encoding = *parsed;
  }
  return {eol, encoding};
}

Answer activate_document_command(App& app, Request& req) {
  TW_ARG(document_id, read_string_argument("autosave_activate_document", "documentId", req));
  TW_ARG(generation, read_u64_argument("autosave_activate_document", "documentGeneration", req));
  TW_ARG(hint, read_string_argument("autosave_activate_document", "languageHint", req));
  auto& storage = *app.state<AppStorage>();
  // Read permission is enough, since activation writes nothing to the file. A refusal returns
  // before insert_entry, so this command leaves the window's previous entry as it was.
  auto document = authorize_managed_document(storage, *app.state<DocumentRegistry>(), req.window, document_id,
                                             generation, DocumentOperation::kRead);
  if (!document) return Answer::error(document.error());
  auto [eol, encoding] = activation_format(storage, *document);
  // Path, source, id and generation come from the authorised copy; from the page the entry takes
  // only the language hint.
  app.state<AutosaveRegistry>()->insert_entry(req.window, document->canonical_path, document->source, hint,
                                              document->document_id, document->generation, eol, encoding);
  // The page is told which format was chosen, because it may have come from the settings rather
  // than from the file.
  Json out = Json::object();
  out["eol"] = files::line_ending_name(eol);
  out["encoding"] = files::encoding_name(encoding);
  return Answer::ok(std::move(out));
}

// Has to stay synchronous: save_untitled_vellum_command reads the edit generation at dispatch and
// counts on change reports sent earlier having been noted by then.
Answer notify_changed_command(App& app, Request& req) {
  TW_ARG(generation, read_u64_argument("autosave_notify_changed", "generation", req));
  app.state<AutosaveRegistry>()->note_change(req.window, generation);
  return Answer::ok();
}

Answer set_eol_command(App& app, Request& req) {
  TW_ARG(eol_text, read_string_argument("autosave_set_eol", "eol", req));
  TW_ARG(generation, read_u64_argument("autosave_set_eol", "generation", req));
  auto eol = files::parse_line_ending(eol_text);
  if (!eol) return Answer::error(eol.error());
  // The change carries a generation from the page, just as a text change does in
  // notify_changed_command.
  app.state<AutosaveRegistry>()->change_line_ending(req.window, *eol, generation);
  return Answer::ok();
}

Answer set_csv_mode_command(App& app, Request& req) {
  TW_ARG(active, read_bool_argument("autosave_set_csv_mode", "active", req));
  app.state<AutosaveRegistry>()->set_csv_mode(req.window, active);
  return Answer::ok();
}

Answer set_language_hint_command(App& app, Request& req) {
  TW_ARG(hint, read_string_argument("autosave_set_language_hint", "languageHint", req));
  app.state<AutosaveRegistry>()->set_language_hint(req.window, hint);
  return Answer::ok();
}

// As a coroutine this handler cannot use a plain return, so argument errors leave through the
// co_return inside AUTOSAVE_CO_ARG. The content is moved on to the submission, which spares a copy
// of a long text.
Task<Answer> submit_content_command(App& app, Request& req) {
  AUTOSAVE_CO_ARG(request_id, read_u64_argument("autosave_submit_content", "requestId", req));
  AUTOSAVE_CO_ARG(generation, read_u64_argument("autosave_submit_content", "generation", req));
  AUTOSAVE_CO_ARG(content, take_string_argument("autosave_submit_content", "content", req));
  co_return status_answer(
      co_await submit_autosave_content(app, req.window, request_id, generation, std::move(content)));
}

Task<Answer> flush_before_switch_command(App& app, Request& req) {
  AUTOSAVE_CO_ARG(content, take_string_argument("autosave_flush_before_switch", "content", req));
  AUTOSAVE_CO_ARG(generation, read_u64_argument("autosave_flush_before_switch", "generation", req));
  auto flushed = co_await flush_before_switch(app, req.window, std::move(content), generation);
  auto& registry = *app.state<AutosaveRegistry>();
  // The hold delays only the answer: the flush has ended and its result is already fixed. With 200
  // the page hears back 200 ms later, and with 0 there is no wait.
  if (auto hold = registry.switch_flush_hold_ms.load(); hold > 0)
    co_await registry.clock->sleep_task(app.runtime(), std::chrono::milliseconds(hold));
  co_return status_answer(std::move(flushed));
}

Task<Answer> prepare_close_command(App& app, Request& req) {
  co_return status_answer(co_await prepare_close(app, req.window));
}

// Both outcomes of the explicit save, a new vellum and a rewritten one, answer through this
// function, so the page handles one shape. The source is a constant because save_untitled_vellum
// refuses local documents before it gets here.
Json saved_vellum_answer(const std::string& display, const std::string& document_id, std::uint64_t generation,
                         const std::string& language) {
  Json out = Json::object();
  out["path"] = display;
  out["documentId"] = document_id;
  out["documentGeneration"] = generation;
  out["source"] = "vellums";
  out["detectedLanguage"] = language;
  return out;
}

// The explicit save of untitled text. `arrived` is the entry's edit generation when the command was
// dispatched: the text sent carries at most those edits. REQUIRES: `window_guard` holds the window's save lock.
Task<Answer> save_untitled_vellum(App& app, Request& req, std::uint64_t arrived, SaveGuard window_guard) {
  constexpr const char* kName = "save_untitled_vellum";
  AUTOSAVE_CO_ARG(content, read_string_argument(kName, "content", req));
  AUTOSAVE_CO_ARG(hint, read_string_argument(kName, "languageHint", req));
  AUTOSAVE_CO_ARG(eol_text, read_optional_string_argument(kName, "eol", req));
  AUTOSAVE_CO_ARG(encoding_text, read_optional_string_argument(kName, "encoding", req));
  auto& registry = *app.state<AutosaveRegistry>();
  const SaveGuard window_held = std::move(window_guard);  // until the save has ended
  auto& saves = *app.state<SaveCoordinator>();
  const std::string label = req.window;
  // The entry's format is the starting point, and each argument replaces only its own half: a
  // request that sends just an eol keeps the entry's encoding. Both are parsed before anything is
  // written, so an unknown name fails the save with no file touched.
  auto [eol, encoding] = registry.format(label);
  if (eol_text) {
    auto parsed = files::parse_line_ending(*eol_text);
    if (!parsed) co_return Answer::error(parsed.error());
    eol = *parsed;
  }
  if (encoding_text) {
    auto parsed = files::parse_encoding_name(*encoding_text);
    if (!parsed) co_return Answer::error(parsed.error());
    encoding = *parsed;
  }

  // Read only now, under the window lock, so that a save that waited sees what the one before it
  // did. Of two saves sent in a row, the first finds no path and creates the vellum; the second
  // finds that path and rewrites the same file.
  auto snapshot = registry.snapshot(label);
  if (!snapshot || !snapshot->document_path) {
    auto created = co_await create_vellum_from_content(app, label, content, hint, eol, encoding);
    if (!created) co_return Answer::error(created.error());
    // The entry is recorded with the generation from dispatch, not the current one. If the save
    // was sent at 7 and typing has since reached 9, edits 8 and 9 are not in this text and must
    // not count as saved.
    registry.insert_saved_entry(label, created->path, hint, created->document_id, created->document_generation, eol,
                                encoding, arrived);
    co_return Answer::ok(saved_vellum_answer(created->display_path, created->document_id,
                                             created->document_generation, created->detected_language));
  }
  // The window may have switched to a local file while the save waited for its lock. Going on
  // would write the untitled text over that file.
  if (snapshot->source == DocumentSource::kLocal)
    co_return Answer::error("The active document is no longer an untitled vellum.");
  // Both values are dereferenced for the grant check and for the answer below, so an entry with a
  // path but no complete handle stops here.
  if (!snapshot->document_id || !snapshot->document_generation)
    co_return Answer::error("Saved vellum authorization is missing.");

  const std::filesystem::path bound = *snapshot->document_path;
  // The grant is checked only once this lock is held. The wait may be long, and a rename or
  // deletion during it has to be noticed against the path read before. Being declared after the
  // window guard, this guard is also released first.
  SaveGuard path_guard = co_await saves.lock(SaveKey::for_path(bound));
  auto target = guard_vellum_write(*app.state<DocumentRegistry>(), *app.state<AppStorage>(), label,
                                   *snapshot->document_id, *snapshot->document_generation, bound);
  if (!target) {
    if (target.error().kind == VellumWriteRefusal::kMoved)
      co_return Answer::error("Saved vellum authorization changed during save.");
    co_return Answer::error(target.error().message);
  }
  auto written = co_await write_vellum_and_track(app, label, std::move(*target), content, eol, encoding,
                                                 "Failed to join file write task: ");
  if (!written) co_return Answer::error(written.error());
  // The file was rewritten in place, so the entry keeps its path, id and generation, and the
  // handle the page holds stays good.
  registry.insert_saved_entry(label, bound, hint, *snapshot->document_id, *snapshot->document_generation, eol, encoding,
                              arrived);
  // Only the language is taken from the suggestion. The suggested name is dropped, since the
  // vellum already has one.
  co_return Answer::ok(saved_vellum_answer(display_path(bound), *snapshot->document_id,
                                           *snapshot->document_generation,
                                           langnaming::suggest_name(content, hint).language));
}

// Takes the request by value so that this coroutine's frame owns it: save_untitled_vellum holds
// only a reference and reads from it across its suspensions.
Task<void> run_save_untitled_vellum(App& app, Request req, std::uint64_t arrived, SaveGuard window_guard) {
  Answer answer;
  try {
    answer = co_await save_untitled_vellum(app, req, arrived, std::move(window_guard));
  } catch (const std::exception& e) {
    answer = Answer::error(std::string("Command save_untitled_vellum failed: ") + e.what());
  }
  // Stands after the try block so that success, refusal and a caught exception share a single
  // answer. The synchronous handler's own return value is not sent, so this is where the page gets
  // its reply.
  req.responder.answer(std::move(answer));
}

// Continues the awaiting coroutine on the runtime's workers.
struct ResumeOnWorkers {
  Runtime* runtime;
  bool await_ready() const noexcept { return false; }
  // Once the handle is passed on, a worker may resume the coroutine, and even finish it, before
  // this call returns. The awaiter can live in that coroutine's frame, so nothing here may use its
  // members after the call.
  void await_suspend(std::coroutine_handle<> h) const { runtime->resume_on_workers(h); }
  void await_resume() const noexcept {}
};

// Started at dispatch, on the dispatching thread: it queues on the window's save lock before the next
// request is dispatched, so saves of one window run in the order they were sent (the lock is fair); the
// save itself then runs on the workers. The window lock comes first, the path lock inside it: two saves of
// one window, or an autosave that creates the vellum meanwhile, end in one file.
detail::Detached queue_save_untitled_vellum(App& app, Request req, std::uint64_t arrived) {
  auto window_lock = app.state<SaveCoordinator>()->save_lock_for_key(req.window);
  AsyncMutex::Guard held = co_await window_lock->lock();
  // If the lock was free, the coroutine is still on the dispatching thread at this point. Without
  // the hop the save would start there and hold up the requests behind it.
  co_await ResumeOnWorkers{&app.runtime()};
  co_await run_save_untitled_vellum(app, std::move(req), arrived, SaveGuard(window_lock, std::move(held)));
}

// Registered as a synchronous command so that the edit generation is read in dispatch order, before
// any later change report; the save itself runs as a task that answers the request.
Answer save_untitled_vellum_command(App& app, Request& req) {
  // Read before the request is moved away, since it needs the window label. A window without an
  // entry yields 0, meaning that no reported edit is contained in the text.
  auto snapshot = app.state<AutosaveRegistry>()->snapshot(req.window);
  queue_save_untitled_vellum(app, std::move(req), snapshot ? snapshot->edit_generation : 0);
  return Answer::ok();  // not sent: the task took the request's responder
}

// The registration kind matters for the last entry: save_untitled_vellum is listed as synchronous
// although its work is asynchronous, because its handler must run in dispatch order.
constexpr Command kCommands[] = {
    sync_command("autosave_activate_untitled", activate_untitled_command),
    sync_command("autosave_activate_document", activate_document_command),
    sync_command("autosave_notify_changed", notify_changed_command),
    sync_command("autosave_set_eol", set_eol_command),
    sync_command("autosave_set_csv_mode", set_csv_mode_command),
    sync_command("autosave_set_language_hint", set_language_hint_command),
    async_command("autosave_submit_content", submit_content_command),
    async_command("autosave_flush_before_switch", flush_before_switch_command),
    async_command("prepare_close", prepare_close_command),
    sync_command("save_untitled_vellum", save_untitled_vellum_command),
};

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run of the
// program.
std::span<const Command> autosave_commands() { return kCommands; }

}  // namespace tw
