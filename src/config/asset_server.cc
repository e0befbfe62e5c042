/*
 * Turns a request path into a complete response: the path is resolved to a table entry, its stored
 * bytes are decompressed, and headers are added according to the outcome. A path without a match
 * keeps the default status 404 and an empty body.
 */
#include "config/asset_server.h"

#include "config/brotli.h"

namespace tw {

const PageAsset* resolve_asset(const EmbeddedPage& page, std::string_view path) {
  // One slash at most is removed: "/docs/" becomes "/docs", then "/docs.html" is tried before
  // "/docs/index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return page.find("/index.html");
  if (const PageAsset* asset = page.find(path)) return asset;
  std::string candidate(path);
  if (const PageAsset* asset = page.find(candidate + ".html")) return asset;
  return page.find(candidate + "/index.html");
}

AssetResponse serve_asset(const AppContext& context, std::string_view path) {
  AssetResponse response;
  const PageAsset* asset = resolve_asset(*context.page, path);
  if (asset) {
    auto plain = brotli_decompress(asset->stored, asset->plain_size);
    if (plain) {
      response.status = 200;
      response.content_type = std::string(asset->content_type);
      response.body = std::move(plain.value());
      // WebKit does not expose the scheme response's own type to fetch(), so it also goes in the headers.
      response.headers.emplace_back("Content-Type", response.content_type);
      if (asset->content_type == "text/html") {
        // The policy is built for asset->key, not for `path`: inline hashes are looked up by exact
        // key, and `path` may be "/" or lack ".html".
        response.headers.emplace_back("Content-Security-Policy",
                                      document_csp(context.config.security.csp, *context.page, asset->key));
      }
    } else {
      response.status = 500;
    }
  }
  // Placed after the branches so that 404 and 500 answers carry these headers too.
  for (const auto& header : context.config.security.headers) response.headers.push_back(header);
  response.headers.emplace_back(kPermissionsPolicyHeader, kPermissionsPolicy);
  return response;
}

}  // namespace tw
