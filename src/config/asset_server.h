// Answers the web view's requests for the page's own origin from the embedded asset table.
#pragma once

#include <string>
#include <string_view>

#include "config/app_context.h"
#include "config/page_assets.h"

namespace tw {

struct AssetResponse {
  int status = 404;          // 200, 404, or 500 for a table entry that does not decompress
  std::string content_type;  // empty unless 200
  HeaderList headers;        // Content-Type (200 only), the policy (HTML only) and the headers of every response
  std::string body;          // the decompressed file
};

// The table entry a request path names: a trailing "/" is dropped, "" and "/" name "/index.html", and a
// path that names no key is tried with ".html" and then "/index.html" appended. Null when nothing matches.
const PageAsset* resolve_asset(const EmbeddedPage& page, std::string_view path);

// The whole answer for `path` (the URL's path, without query or fragment). Safe on any thread.
AssetResponse serve_asset(const AppContext& context, std::string_view path);

}  // namespace tw
