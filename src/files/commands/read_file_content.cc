/*
 * Reads a document's text for one window and answers with it raw, while letting a newer read or a
 * cancel command stop the work. A read first registers a cancellation flag under its window and
 * request sequence, then checks the grant and the file, and decodes the text on the blocking pool.
 * Once the flag has been checked for the last time, the format found is recorded in the document
 * registry and the file is tracked. Reads and cancels share the per-window entries in
 * `FileReadCancellations`, and one mutex guards the hook that runs before a read.
 */
#include "files/commands/read_file_content.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "command/arguments.h"
#include "files/commands/file_read_cancellations.h"
#include "files/read.h"
#include "files/read_error.h"
#include "store/tracked_files.h"

namespace tw::files {
namespace {

constexpr const char* kRead = "read_file_content";

// Guards `before_read_hook`, which is set by one caller and copied by blocking tasks.
std::mutex hook_mu;
std::function<void()> before_read_hook;

struct ReadArgs {
  std::string document_id;
  std::uint64_t generation = 0;
  std::uint64_t request_id = 0;
  std::optional<std::string> encoding;
};

// Stops at the first argument that is missing or malformed. This happens before the read is
// registered, so a malformed request does not cancel the window's earlier read.
Result<ReadArgs> read_args(const Request& req) {
  ReadArgs args;
  auto id = read_string_argument(kRead, "documentId", req);
  if (!id) return fail(id.error());
  args.document_id = std::move(*id);
  auto generation = read_u64_argument(kRead, "documentGeneration", req);
  if (!generation) return fail(generation.error());
  args.generation = *generation;
  auto request_id = read_u64_argument(kRead, "requestId", req);
  if (!request_id) return fail(request_id.error());
  args.request_id = *request_id;
  auto encoding = read_optional_string_argument(kRead, "encoding", req);
  if (!encoding) return fail(encoding.error());
  args.encoding = std::move(*encoding);
  return args;
}

Answer read_error(const ReadFileError& error) { return Answer::error(Json(read_file_error_to_json(error))); }

// Holds the window's cancellation entry for the life of one read and removes it at the end,
// unless a newer read of the window has taken it over.
class RegisteredRead {
 public:
  // Members are initialised in the order they are declared, so `window_` must stay above
  // `ticket_`, whose initialiser already uses it.
  RegisteredRead(FileReadCancellations& reads, std::string window, std::uint64_t order)
      : reads_(reads), window_(std::move(window)), ticket_(reads.begin(window_, order)) {}
  ~RegisteredRead() { (void)reads_.finish(window_, ticket_.number); }
  // A copy would finish the same ticket a second time.
  RegisteredRead(const RegisteredRead&) = delete;
  RegisteredRead& operator=(const RegisteredRead&) = delete;

  const std::shared_ptr<std::atomic<bool>>& cancelled() const { return ticket_.cancelled; }

 private:
  FileReadCancellations& reads_;
  std::string window_;
  LatestRequests::Ticket ticket_;
};

Task<Answer> read_file_content_command(App& app, Request& req) {
  auto args = read_args(req);
  if (!args) co_return Answer::error(args.error());
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  auto reads = app.state<FileReadCancellations>();
  if (!storage || !registry || !reads) co_return read_error(std::string("The document store is not available."));

  // Registered before anything can fail, so even a refused read cancels the window's earlier one.
  RegisteredRead read(*reads, req.window, req.sequence);
  // Holds a share of the flag, so the flag outlives its entry if a newer read takes the window
  // over.
  const std::shared_ptr<std::atomic<bool>> cancelled = read.cancelled();

  auto document = authorize_managed_document(*storage, *registry, req.window, args->document_id, args->generation,
                                             DocumentOperation::kRead);
  if (!document) co_return read_error(document.error());
  const std::string path = document->canonical_path.string();
  // The file is inspected before the encoding name is parsed, so a problem with the file is
  // reported ahead of a bad name.
  if (auto size = inspect_document_file(path); !size) co_return read_error(size.error());
  if (auto s = check_read_cancelled(*cancelled); !s) co_return read_error(s.error());
  // Stays empty when the page names no encoding, which leaves the choice to `read_document_text`.
  std::optional<TextEncoding> encoding;
  if (args->encoding) {
    auto parsed = parse_encoding_name(*args->encoding);
    if (!parsed) co_return read_error(parsed.error());
    encoding = *parsed;
  }

  // Awaited as named locals: this compiler destroys temporaries of a co_await expression twice.
  const AppStorage db = *storage;
  // The lambda borrows locals by reference. They live in the coroutine frame, which must stay
  // alive until the await below is over.
  auto blocking_read = app.runtime().blocking("file read task", [&] {
    std::function<void()> hook;
    {
      std::lock_guard lock(hook_mu);
      // The hook is copied under the lock and called outside it, so a hook may block or install
      // another one without holding up the mutex.
      hook = before_read_hook;
    }
    if (hook) hook();
    // The default line ending is passed as a callback, so the setting is looked up only if the
    // reader asks for it.
    return read_document_text(path, *cancelled, encoding, [&db] { return default_line_ending_is_crlf(db); });
  });
  auto joined = co_await blocking_read;
  if (!joined) co_return read_error(joined.error());
  auto decoded = std::move(joined).value();
  if (!decoded) co_return read_error(decoded.error());
  // A cancel that arrived while the blocking task finished still wins.
  if (auto s = check_read_cancelled(*cancelled); !s) co_return read_error(s.error());

  // Comes after the last cancel check, so a cancelled read leaves the recorded format as it was.
  registry->record_read_format(req.window, args->document_id, args->generation, decoded->line_ending,
                               decoded->encoding);
  auto tracked = track_file_if_absent(*storage, document->canonical_path, document->source == DocumentSource::kLocal);
  if (!tracked) co_return read_error(tracked.error());
  // Windows are told only when the call above returned true, not after each read.
  if (*tracked) emit_event_to_all(app.events(), kRecentUpdatedEvent);

  co_return Answer::raw(std::move(decoded->text));
}

// Answers null whether or not there was a read to cancel, so the page need not know if its read
// has already ended.
Answer cancel_file_read_command(App& app, Request& req) {
  if (auto reads = app.state<FileReadCancellations>()) reads->cancel(req.window, req.sequence);
  return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    async_command("read_file_content", read_file_content_command),
    sync_command("cancel_file_read", cancel_file_read_command),
};

}  // namespace

std::span<const Command> read_commands() { return kCommands; }

bool default_line_ending_is_crlf(const AppStorage& storage) {
  auto value = get_app_setting_value(storage, "default_line_ending");
  if (!value || !value->has_value()) return false;
  auto parsed = parse_line_ending(**value);
  return parsed && *parsed == LineEnding::kCrlf;
}

// An empty function switches the hook off, because a read tests it before calling.
void set_before_file_read_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mu);
  before_read_hook = std::move(hook);
}

}  // namespace tw::files
