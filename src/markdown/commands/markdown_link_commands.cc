#include "markdown/commands/markdown_link_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "command/arguments.h"
#include "markdown/markdown_links.h"
#include "platform/services.h"
#include "store/document_registry.h"
#include "store/storage.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::markdown {
namespace {

constexpr std::string_view kCommand = "open_markdown_link";
constexpr std::array<std::string_view, 5> kSchemes = {"ftp", "http", "https", "mailto", "tel"};

// What the user is asked before anything leaves the program.
ConfirmOptions open_question(const std::string& window, const std::string& target) {
  return {window, "Open Markdown link", "Open this destination outside Tarnwick?\n\n" + target, "Open", "Cancel"};
}

// A file the desktop would run is only shown in its folder; the question says so.
ConfirmOptions reveal_question(const std::string& window, const std::string& target) {
  return {window, "Open Markdown link",
          "Show this file in its folder? Tarnwick does not run programs, scripts or desktop entries from links.\n\n" +
              target,
          "Show in Folder", "Cancel"};
}

Task<Result<bool>> ask(App& app, ConfirmOptions options) {
  MessageDialogs* messages = app.services() ? app.services()->messages : nullptr;
  auto answer = co_await app.runtime().blocking("Markdown confirmation task", [&messages, &options] {
    return messages != nullptr && messages->confirm(options);
  });
  co_return answer;
}

Opener* opener_of(App& app) { return app.services() ? app.services()->opener : nullptr; }

Task<Answer> open_external(App& app, const std::string& window, text::Url url) {
  drop_mailto_attachments(url);
  const std::string target = url.serialize();
  Task<Result<bool>> asking = ask(app, open_question(window, target));
  auto confirmed = co_await asking;
  if (!confirmed) co_return Answer::error(confirmed.error());
  if (!*confirmed) co_return Answer::ok();
  Opener* opener = opener_of(app);
  if (!opener) co_return Answer::error("Failed to open Markdown link: no opener is available");
  if (Status opened = opener->open_url(target); !opened) {
    co_return Answer::error("Failed to open Markdown link: " + opened.error().message);
  }
  co_return Answer::ok();
}

Task<Answer> open_relative(App& app, Request& req, const std::string& href) {
  auto storage = app.state<AppStorage>();
  auto documents = app.state<DocumentRegistry>();
  if (!storage || !documents) co_return Answer::error("state not managed for field `documents` on command `open_markdown_link`");
  auto id = read_optional_string_argument(kCommand, "documentId", req);
  if (!id) co_return Answer::error(id.error());
  auto generation = read_optional_u64_argument(kCommand, "documentGeneration", req);
  if (!generation) co_return Answer::error(generation.error());
  if (!*id) co_return Answer::error("Save the Markdown file before opening a relative link.");
  if (!*generation) co_return Answer::error("Markdown document authorization is missing.");
  auto document = authorize_document(*documents, req.window, **id, **generation, DocumentOperation::kRead);
  if (!document) co_return Answer::error(document.error());
  if (Status inside = ensure_within_notes_root(*storage, *document); !inside) co_return Answer::error(inside.error());

  const std::filesystem::path document_path = document->canonical_path;
  auto resolved = co_await app.runtime().blocking("Markdown link task", [&document_path, &href] {
    return resolve_relative_markdown_link(document_path, href);
  });
  if (!resolved) co_return Answer::error(resolved.error());
  if (!*resolved) co_return Answer::error(resolved->error());
  const std::filesystem::path path = **resolved;
  if (!text::is_valid_utf8(path.native())) co_return Answer::error("The linked file path is not valid UTF-8.");

  auto program = co_await app.runtime().blocking("Markdown link task",
                                                 [&path] { return linked_file_launches_program(path); });
  if (!program) co_return Answer::error(program.error());
  if (!*program) co_return Answer::error(program->error());
  const bool reveal_only = **program;
  Task<Result<bool>> asking = ask(app, reveal_only ? reveal_question(req.window, path.native())
                                                    : open_question(req.window, path.native()));
  auto confirmed = co_await asking;
  if (!confirmed) co_return Answer::error(confirmed.error());
  if (!*confirmed) co_return Answer::ok();

  // The answer may come much later: the file is looked at again, and judged again, just before.
  auto rechecked = co_await app.runtime().blocking("Markdown link task", [&path]() -> Result<bool> {
    if (Status same = recheck_linked_file(path); !same) return fail(same.error());
    return linked_file_launches_program(path);
  });
  if (!rechecked) co_return Answer::error(rechecked.error());
  if (!*rechecked) co_return Answer::error(rechecked->error());
  if (!text::is_valid_utf8(path.native())) co_return Answer::error("The linked file path is not valid UTF-8.");
  Opener* opener = opener_of(app);
  if (!opener) co_return Answer::error("Failed to open linked file: no opener is available");
  if (reveal_only || **rechecked) {
    if (Status shown = opener->reveal(path); !shown) co_return Answer::error("Failed to show linked file: " + shown.error().message);
    co_return Answer::ok();
  }
  if (Status opened = opener->open_path(path); !opened) co_return Answer::error("Failed to open linked file: " + opened.error().message);
  co_return Answer::ok();
}

Task<Answer> open_markdown_link(App& app, Request& req) {
  auto href = read_string_argument(kCommand, "href", req);
  if (!href) co_return Answer::error(href.error());
  // The optional arguments are checked for their type before anything else happens.
  auto id = read_optional_string_argument(kCommand, "documentId", req);
  if (!id) co_return Answer::error(id.error());
  auto generation = read_optional_u64_argument(kCommand, "documentGeneration", req);
  if (!generation) co_return Answer::error(generation.error());

  if (href->empty() || href->size() > kMaxLinkBytes) co_return Answer::error("Markdown link is empty or too long.");
  if (has_unsafe_display_characters(*href)) co_return Answer::error("Markdown link contains unsafe display characters.");
  std::string trimmed(text::trim(*href));
  if (trimmed.starts_with("//")) trimmed.insert(0, "https:");
  auto url = text::parse_url(trimmed);
  if (!url) {
    if (url.error() == text::UrlError::kMissingScheme) {
      Task<Answer> opening = open_relative(app, req, *href);
      co_return co_await opening;
    }
    co_return Answer::error("Markdown link URL is invalid.");
  }
  if (std::ranges::find(kSchemes, url->scheme) == kSchemes.end()) {
    co_return Answer::error("This Markdown link type is not supported.");
  }
  Task<Answer> opening = open_external(app, req.window, std::move(*url));
  co_return co_await opening;
}

constexpr Command kCommands[] = {
    async_command(kCommand, open_markdown_link),
};

}  // namespace

std::span<const Command> markdown_link_commands() { return kCommands; }

}  // namespace tw::markdown
