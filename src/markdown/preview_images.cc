/*
 * Reads a local image that a Markdown document refers to, and returns its bytes or a message
 * saying which check failed. The reference is cut, decoded and tested as text first, then resolved
 * against the document's folder and tested as a path, and only then opened. The order matters:
 * each step relies on what the earlier ones ruled out. The call blocks on file access throughout.
 */
#include "markdown/preview_images.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "markdown/local_files.h"

namespace tw::markdown {
namespace {

constexpr std::array<std::string_view, 9> kImageExtensions = {"avif", "bmp", "gif",  "ico", "jpeg",
                                                              "jpg",  "png", "svg",  "webp"};

// The extension of the final component: none for "README", ".png", ".." or a path ending in "/".
std::optional<std::string> image_extension(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  // Only ASCII letters are folded, independent of locale, to match the lower-case list: "PNG"
  // becomes "png".
  std::ranges::transform(extension, extension.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

// Expects an extension already in lower case and without its dot, as image_extension returns it.
bool is_supported_image_extension(std::string_view extension) {
  return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
}

}  // namespace

Result<std::string> read_markdown_preview_asset_blocking(const std::filesystem::path& document_path,
                                                         std::string_view resource_path) {
  auto document = canonical_path(document_path);
  if (!document) return fail("Could not resolve Markdown document: " + document.error().message);
  struct stat document_stat {};
  // stat suffices here because the path is already resolved; a directory or a missing file is
  // refused alike.
  if (::stat(document->c_str(), &document_stat) != 0 || !S_ISREG(document_stat.st_mode)) {
    return fail(std::string("Markdown document path is not a file"));
  }
  auto decoded = decode_path_reference(cut_query_and_fragment(resource_path));
  if (!decoded) return fail(std::string("Markdown image path contains invalid percent encoding"));
  if (decoded->empty() || is_absolute_reference(*decoded)) {
    return fail(std::string("Markdown image path must be relative to the document"));
  }
  auto extension = image_extension(*decoded);
  if (!extension) return fail(std::string("Markdown image has no supported extension"));
  if (!is_supported_image_extension(*extension)) return fail(std::string("Markdown preview only loads supported image files"));
  const std::filesystem::path folder = document->parent_path();
  // A path such as "/" is its own parent, so it offers no folder to confine images to.
  if (folder.empty() || folder == *document) return fail(std::string("Markdown document has no parent directory"));

  auto image = canonical_path(folder / *decoded);
  if (!image) return fail("Could not resolve Markdown image: " + image.error().message);
  if (!lies_within(*image, folder)) return fail(std::string("Markdown image escaped the document directory"));
  struct stat entry {};
  if (::lstat(image->c_str(), &entry) != 0) return fail("Could not inspect Markdown image: " + system_error_text(errno));
  // The resolved path held no links, so one found here appeared after resolving.
  if (S_ISLNK(entry.st_mode)) return fail(std::string("Markdown image cannot be a symlink"));
  // Directories, FIFOs, sockets and devices alike: only a regular file is read.
  if (!S_ISREG(entry.st_mode)) return fail(std::string("Markdown image path is not a file"));
  if (static_cast<std::uint64_t>(entry.st_size) > kMaxImageBytes) {
    return fail("Markdown images are limited to " + std::to_string(kMaxImageBytes >> 20) + " MB");
  }

  // The lstat result goes along with the path, so the open is tied to the entry that passed the
  // checks above.
  auto file = open_checked_file(*image, entry);
  if (!file) return fail(file.error());
  std::string bytes;
  // Reserving the reported size avoids regrowth in the usual case; it is only a hint, as the loop
  // reads until end of file or past the limit.
  bytes.reserve(static_cast<std::size_t>(entry.st_size));
  constexpr std::size_t kChunk = 64 * 1024;
  while (bytes.size() <= kMaxImageBytes) {
    const std::size_t want = std::min<std::size_t>(kChunk, kMaxImageBytes + 1 - bytes.size());
    const std::size_t at = bytes.size();
    // The string grows first so that read can write straight into it, then shrinks to what
    // arrived: 100 bytes got out of 65536 leave at + 100.
    bytes.resize(at + want);
    const ssize_t got = ::read(file->get(), bytes.data() + at, want);
    if (got < 0) {
      if (errno == EINTR) {
        bytes.resize(at);
        continue;
      }
      return fail("Could not read Markdown image: " + system_error_text(errno));
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (bytes.size() > kMaxImageBytes) return fail(std::string("Markdown image exceeded the size limit while reading"));
  return bytes;
}

}  // namespace tw::markdown
