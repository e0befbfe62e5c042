// The page's files, compiled into the executable Brotli-compressed, with the script hashes that the
// content security policy needs. The table is made when the program is built (tools/embed_page.py).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tw {

struct PageAsset {
  std::string_view key;           // the request path, beginning with "/"
  std::string_view content_type;  // exact MIME type by file kind
  std::string_view stored;        // the file's bytes compressed with Brotli
  std::size_t plain_size;         // length of the file before compression
};

// The 'sha256-…' sources of one HTML document's inline scripts, in document order.
struct DocumentScriptHashes {
  std::string_view key;
  std::span<const std::string_view> inline_scripts;
};

struct ScriptHashes {
  std::span<const std::string_view> scripts;  // one for each script file of the table
  std::span<const DocumentScriptHashes> documents;
};

struct EmbeddedPage {
  std::span<const PageAsset> assets;  // sorted by key
  ScriptHashes hashes;

  // The entry whose key is exactly `key`, or null.
  const PageAsset* find(std::string_view key) const;
  // The inline-script hashes of the HTML document `key`; empty for any other key.
  std::span<const std::string_view> inline_hashes(std::string_view key) const;
};

// The table of the page build (or of the placeholder page when the build embeds no page).
const EmbeddedPage& embedded_page();

// The default window icon: 32 × 32 pixels, 8-bit RGBA, rows from the top (4,096 bytes).
std::span<const unsigned char> default_window_icon();

}  // namespace tw
