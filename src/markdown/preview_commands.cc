/*
 * Answers three preview commands: one renders Markdown text to HTML, one cancels a window's render
 * and one returns the bytes of a local image. The two heavy ones are coroutines that check their
 * arguments, hand the work to a blocking task and await it. A render is registered under its
 * window before the task starts and finished after it, so a cancel can reach its flag meanwhile.
 * An image request must pass document authorisation and the notes root check before a path reaches
 * the file reader.
 */
#include "markdown/preview_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "command/arguments.h"
#include "markdown/local_files.h"
#include "markdown/markdown_preview.h"
#include "markdown/preview_state.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw::markdown {
namespace {

constexpr std::string_view kRender = "render_markdown_preview";
constexpr std::string_view kCancel = "cancel_markdown_preview";
constexpr std::string_view kAsset = "read_markdown_preview_asset";

constexpr std::array<std::string_view, 9> kImageExtensions = {"avif", "bmp", "gif",  "ico", "jpeg",
                                                              "jpg",  "png", "svg",  "webp"};

std::string state_missing(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) + "`";
}

Task<Answer> render_markdown_preview(App& app, Request& req) {
  auto state = app.state<MarkdownPreviewState>();
  if (!state) co_return Answer::error(state_missing("state", kRender));
  auto content = take_string_argument(kRender, "content", req);
  if (!content) co_return Answer::error(content.error());
  // The limit is inclusive: 5242880 bytes pass, one more is refused. The refusal comes before
  // begin, so the window's earlier render has to be cancelled here explicitly.
  if (content->size() > kMaxPreviewBytes) {
    state->cancel(req.window, req.sequence);
    co_return Answer::error("Markdown preview is limited to " + std::to_string(kMaxPreviewBytes >> 20) + " MB");
  }
  const auto registration = state->begin(req.window, req.sequence);
  // The lambda borrows content and registration by reference; both live in the coroutine frame,
  // which keeps them in place while the task is awaited.
  auto html = co_await app.runtime().blocking("markdown render task", [&content, &registration] {
    return render_markdown_html(*content, *registration.cancelled);
  });
  (void)state->finish(req.window, registration.number);
  // Two results are nested: the outer one carries a failure of the task itself, the inner one a
  // failure of the render, such as "Cancelled".
  if (!html) co_return Answer::error(html.error());
  if (!*html) co_return Answer::error(html->error());
  co_return Answer::raw(std::move(**html));
}

// Answers ok even with no state registered, so a cancel with nothing left to stop is not an error.
Answer cancel_markdown_preview(App& app, Request& req) {
  if (auto state = app.state<MarkdownPreviewState>()) state->cancel(req.window, req.sequence);
  return Answer::ok();
}

// The extension of the final component: none for "README", ".png", ".." or a path ending in "/".
std::optional<std::string> image_extension(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the last dot counts: "a.tar.PNG" gives "png". A name ending in a dot gives an empty
  // extension, which the supported list then rejects.
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

bool is_supported_image_extension(std::string_view extension) {
  return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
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

  // The request names a document by id and generation, never by path; the path used below comes
  // from the authorised record.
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

// The table has static storage, so the span that preview_commands returns stays valid for the
// whole run.
constexpr Command kCommands[] = {
    async_command(kRender, render_markdown_preview),
    sync_command(kCancel, cancel_markdown_preview),
    async_command(kAsset, read_markdown_preview_asset),
};

}  // namespace

Result<std::string> read_markdown_preview_asset_blocking(const std::filesystem::path& document_path,
                                                         std::string_view resource_path) {
  // Resolving the document first makes its folder free of symlinks, so it can be compared with the
  // resolved image path below.
  auto document = canonical_path(document_path);
  if (!document) return fail("Could not resolve Markdown document: " + document.error().message);
  struct stat document_stat {};
  if (::stat(document->c_str(), &document_stat) != 0 || !S_ISREG(document_stat.st_mode)) {
    return fail(std::string("Markdown document path is not a file"));
  }
  // The cut comes before decoding, so an encoded "#" or "?" remains part of the file name:
  // "a%23b.png?v=1" is cut to "a%23b.png" and decoded to "a#b.png".
  auto decoded = decode_path_reference(cut_query_and_fragment(resource_path));
  if (!decoded) return fail(std::string("Markdown image path contains invalid percent encoding"));
  // Tested on the decoded text, where an encoded leading slash shows. Joining an absolute path
  // with operator/ would discard the folder.
  if (decoded->empty() || is_absolute_reference(*decoded)) {
    return fail(std::string("Markdown image path must be relative to the document"));
  }
  auto extension = image_extension(*decoded);
  if (!extension) return fail(std::string("Markdown image has no supported extension"));
  if (!is_supported_image_extension(*extension)) return fail(std::string("Markdown preview only loads supported image files"));
  const std::filesystem::path folder = document->parent_path();
  if (folder.empty() || folder == *document) return fail(std::string("Markdown document has no parent directory"));

  // Containment is judged on the resolved path, so "sub/../a.png" is accepted while "../a.png" or
  // a link leading out of the folder is refused.
  auto image = canonical_path(folder / *decoded);
  if (!image) return fail("Could not resolve Markdown image: " + image.error().message);
  if (!lies_within(*image, folder)) return fail(std::string("Markdown image escaped the document directory"));
  struct stat entry {};
  if (::lstat(image->c_str(), &entry) != 0) return fail("Could not inspect Markdown image: " + system_error_text(errno));
  if (S_ISLNK(entry.st_mode)) return fail(std::string("Markdown image cannot be a symlink"));
  // Directories, FIFOs, sockets and devices alike: only a regular file is read.
  if (!S_ISREG(entry.st_mode)) return fail(std::string("Markdown image path is not a file"));
  // This early check spares opening and reading a file already known to be too large; the loop
  // below enforces the limit again on the bytes really read.
  if (static_cast<std::uint64_t>(entry.st_size) > kMaxImageBytes) {
    return fail("Markdown images are limited to " + std::to_string(kMaxImageBytes >> 20) + " MB");
  }

  auto file = open_checked_file(*image, entry);
  if (!file) return fail(file.error());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(entry.st_size));
  constexpr std::size_t kChunk = 64 * 1024;
  while (bytes.size() <= kMaxImageBytes) {
    // Reading may go one byte past the limit to detect a file that grew after lstat: with 26214400
    // bytes held, want is 1, and if that byte arrives the loop ends and the size check fails.
    const std::size_t want = std::min<std::size_t>(kChunk, kMaxImageBytes + 1 - bytes.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + want);
    const ssize_t got = ::read(file->get(), bytes.data() + at, want);
    if (got < 0) {
      if (errno == EINTR) {
        // An interrupted read delivered nothing, so the space added for it is dropped; otherwise
        // its zero bytes would stay in the image.
        bytes.resize(at);
        continue;
      }
      return fail("Could not read Markdown image: " + system_error_text(errno));
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    // Only a read of 0 means end of file; a short read just leads to another round.
    if (got == 0) break;
  }
  if (bytes.size() > kMaxImageBytes) return fail(std::string("Markdown image exceeded the size limit while reading"));
  return bytes;
}

std::span<const Command> preview_commands() { return kCommands; }

}  // namespace tw::markdown
