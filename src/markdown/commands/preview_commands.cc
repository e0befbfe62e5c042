/*
 * Answers the preview page's requests: turning text into HTML, cancelling that work and loading an
 * image the document refers to. A render registers its window and sequence with the shared
 * MarkdownPreviewState and hands the registration's cancel flag to the worker; the cancel command
 * reaches the same state. An image is looked up from the path of an authorized document, not from
 * a path the page supplies. Arguments and rights are checked before blocking work starts, and a
 * failed check ends the command with an error answer.
 */
#include "markdown/commands/preview_commands.h"

#include <filesystem>
#include <string>

#include "command/arguments.h"
#include "markdown/markdown_preview.h"
#include "markdown/preview_images.h"
#include "markdown/preview_state.h"
#include "store/document_registry.h"
#include "store/storage.h"
#include "text/utf8.h"

namespace tw::markdown {
namespace {

constexpr std::string_view kRender = "render_markdown_preview";
constexpr std::string_view kCancel = "cancel_markdown_preview";
constexpr std::string_view kAsset = "read_markdown_preview_asset";

std::string state_missing(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) + "`";
}

// The page sends the text as its raw UTF-8 bytes: a megabyte of JSON costs it more to write than the render.
// A JSON body with "content" is read as before.
Result<std::string> preview_text(Request& req) {
  // Raw bytes are moved out of the request, not copied, so its body must not be read again after
  // this call.
  if (auto* raw = std::get_if<Bytes>(&req.body)) {
    if (!text::is_valid_utf8(raw->data)) return fail("The Markdown preview's text is not valid UTF-8.");
    return std::move(raw->data);
  }
  return take_string_argument(kRender, "content", req);
}

Task<Answer> render_markdown_preview(App& app, Request& req) {
  auto state = app.state<MarkdownPreviewState>();
  if (!state) co_return Answer::error(state_missing("state", kRender));
  auto content = preview_text(req);
  if (!content) co_return Answer::error(content.error());
  // The limit is inclusive: 5242880 bytes still render and one more is refused. Shifting by 20
  // bits turns the limit into the 5 of the message. No registration exists yet, so cancel is given
  // the request's own sequence.
  if (content->size() > kMaxPreviewBytes) {
    state->cancel(req.window, req.sequence);
    co_return Answer::error("Markdown preview is limited to " + std::to_string(kMaxPreviewBytes >> 20) + " MB");
  }
  const auto registration = state->begin(req.window, req.sequence);
  // The worker borrows `content` and `registration`; both live in the coroutine frame, which
  // outlasts the co_await.
  auto html = co_await app.runtime().blocking("markdown render task", [&content, &registration] {
    return render_markdown_html(*content, *registration.cancelled);
  });
  (void)state->finish(req.window, registration.number);
  // The outer result is the worker task's, the inner one the renderer's, which also carries a
  // cancellation. Both are examined after finish, so a failed render ends its registration too.
  if (!html) co_return Answer::error(html.error());
  if (!*html) co_return Answer::error(html->error());
  co_return Answer::raw(std::move(**html));
}

Answer cancel_markdown_preview(App& app, Request& req) {
  // Without the state there is nothing to cancel, and the page still gets ok.
  if (auto state = app.state<MarkdownPreviewState>()) state->cancel(req.window, req.sequence);
  return Answer::ok();
}

Task<Answer> read_markdown_preview_asset(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  auto documents = app.state<DocumentRegistry>();
  if (!storage) co_return Answer::error(state_missing("storage", kAsset));
  if (!documents) co_return Answer::error(state_missing("documents", kAsset));
  auto id = read_string_argument(kAsset, "documentId", req);
  if (!id) co_return Answer::error(id.error());
  auto generation = read_u64_argument(kAsset, "documentGeneration", req);
  if (!generation) co_return Answer::error(generation.error());
  auto resource = read_string_argument(kAsset, "resourcePath", req);
  if (!resource) co_return Answer::error(resource.error());

  // Authorization comes first because it yields the canonical path that the notes root check and
  // the image lookup then rely on.
  auto document = authorize_document(*documents, req.window, *id, *generation, DocumentOperation::kRead);
  if (!document) co_return Answer::error(document.error());
  if (Status inside = ensure_within_notes_root(*storage, *document); !inside) co_return Answer::error(inside.error());
  const std::filesystem::path document_path = document->canonical_path;
  auto bytes = co_await app.runtime().blocking("Markdown image task", [&document_path, &resource] {
    return read_markdown_preview_asset_blocking(document_path, *resource);
  });
  if (!bytes) co_return Answer::error(bytes.error());
  if (!*bytes) co_return Answer::error(bytes->error());
  co_return Answer::raw(std::move(**bytes));
}

constexpr Command kCommands[] = {
    async_command(kRender, render_markdown_preview),
    sync_command(kCancel, cancel_markdown_preview),
    async_command(kAsset, read_markdown_preview_asset),
};

}  // namespace

std::span<const Command> preview_commands() { return kCommands; }

}  // namespace tw::markdown
