/*
 * Checks how request paths are resolved to page files and what the answer to each carries: status,
 * type, headers and decompressed body. Most tests share a small table of Brotli-compressed
 * entries, wrapped in a context, and call resolve_asset or serve_asset on it. The last test builds
 * its own table with entries that cannot be decompressed to their recorded size.
 */
#include "config/asset_server.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tw {
namespace {

using ::testing::Contains;
using ::testing::Pair;

std::string compress(std::string_view plain) {
  // Sized to the encoder's worst case, so the one-shot call has room for input that does not
  // shrink.
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  // In and out: the encoder reads the buffer's capacity from it and writes back the number of
  // bytes used. Without the resize below, the unused zero bytes would become part of the stored
  // entry.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table whose keys exercise every fallback of the serving rules; each body names its key.
class FixturePage {
 public:
  FixturePage() {
    add("/about.html", "text/html");
    add("/app.js", "text/javascript");
    add("/docs/index.html", "text/html");
    add("/guide", "text/plain");
    add("/guide.html", "text/html");
    add("/index.html", "text/html", "<script>theme()</script><p>/index.html</p>");
    add("/logo.png", "image/png");
    add("/notes.html", "text/html");
    add("/notes/index.html", "text/html");
    add("/style.css", "text/css");
    // Assigned only after the last add, since growing the vector can move its elements and an
    // earlier view would also miss later entries.
    page.assets = assets;
    page.hashes = {hashes, documents};
  }

  EmbeddedPage page;

 private:
  // An empty body is replaced by the key, so a response body tells which entry was served. The
  // entry records the size of the plain text, not of the compressed bytes, because decompression
  // is checked against it.
  void add(std::string_view key, std::string_view type, std::string_view body = {}) {
    std::string plain(body.empty() ? key : body);
    stored.push_back(compress(plain));
    assets.push_back({key, type, stored.back(), plain.size()});
  }

  // A deque leaves its existing strings in place on push_back, so views of earlier bodies stay
  // valid. Growing a vector could move short strings together with their characters.
  std::deque<std::string> stored;
  std::vector<PageAsset> assets;
  std::vector<std::string_view> hashes{"'sha256-script'"};
  std::vector<std::string_view> index_inline{"'sha256-inline-a'", "'sha256-inline-b'"};
  // Must be declared after index_inline, which it refers to, because members are initialised in
  // declaration order. Only /index.html has inline hashes here.
  std::vector<DocumentScriptHashes> documents{{"/index.html", index_inline}};
};

class AssetServerTest : public ::testing::Test {
 protected:
  FixturePage fixture;
  // Declared after the fixture, because it is built from the fixture's page.
  AppContext context = build_context(fixture.page).value();
};

TEST_F(AssetServerTest, ResolvesRequestPathsToKeys) {
  struct Case {
    std::string_view path;
    std::string_view key;  // empty: not found
  };
  // The expected keys follow one order: drop one trailing slash, then try the exact key, the key
  // with ".html" and the key with "/index.html". So "/docs/" becomes "/docs", misses as "/docs"
  // and "/docs.html", and is found as "/docs/index.html".
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/index/", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/app.js", "/app.js"},
      {"/app.js/", "/app.js"},
      {"/guide", "/guide"},        // an exact key wins over ".html"
      {"/notes", "/notes.html"},   // ".html" is tried before "/index.html"
      {"/missing", ""},
      {"/Index.html", ""},         // keys are case-sensitive
      {"/app.js//", ""},           // only one trailing slash is dropped
      {"index.html", ""},          // request paths begin with "/"
      {"/about.html.html", ""},
  };
  for (const auto& c : cases) {
    const PageAsset* asset = resolve_asset(fixture.page, c.path);
    // A null result is compared as an empty key, so found and missing paths share one table.
    EXPECT_EQ(asset ? asset->key : std::string_view(), c.key) << "path \"" << c.path << "\"";
  }
}

TEST_F(AssetServerTest, AnswersWithTheDecompressedFileAndItsExactType) {
  struct Case {
    std::string_view path, type, body;
  };
  // The types are compared whole, so an added charset parameter would fail. The "/about" row shows
  // that a path found by fallback is answered with the file's own type and body.
  const Case cases[] = {
      {"/app.js", "text/javascript", "/app.js"},
      {"/style.css", "text/css", "/style.css"},
      {"/logo.png", "image/png", "/logo.png"},
      {"/guide", "text/plain", "/guide"},
      {"/about", "text/html", "/about.html"},
  };
  for (const auto& c : cases) {
    AssetResponse response = serve_asset(context, c.path);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.content_type, c.type) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
    EXPECT_THAT(response.headers, Contains(Pair("Content-Type", std::string(c.type)))) << c.path;
  }
}

TEST_F(AssetServerTest, EveryResponseCarriesNosniffAndThePermissionsPolicy) {
  for (std::string_view path : {"/", "/app.js", "/logo.png", "/missing"}) {
    AssetResponse response = serve_asset(context, path);
    EXPECT_THAT(response.headers, Contains(Pair("X-Content-Type-Options", "nosniff"))) << path;
    EXPECT_THAT(response.headers,
                Contains(Pair("Permissions-Policy", "camera=(), microphone=(), geolocation=(), display-capture=(), "
                                                    "usb=(), serial=(), hid=(), payment=()")))
        << path;
  }
}

TEST_F(AssetServerTest, OnlyHtmlDocumentsCarryThePolicyWithTheirOwnInlineHashes) {
  // The explicit return type lets both returns agree and copies the value out before the temporary
  // response is destroyed at the end of the loop. An absent header yields an empty string.
  auto csp_of = [&](std::string_view path) -> std::string {
    for (const auto& [name, value] : serve_asset(context, path).headers) {
      if (name == "Content-Security-Policy") return value;
    }
    return "";
  };
  std::string index = csp_of("/");
  // The order is fixed: 'self', the hashes shared by the whole page, then those of this document.
  // The closing "; " shows that nothing else follows in the directive.
  EXPECT_NE(index.find("script-src 'self' 'sha256-script' 'sha256-inline-a' 'sha256-inline-b'; "), std::string::npos)
      << index;
  std::string about = csp_of("/about");
  // This document has no inline entry, so the directive must end right after the shared hash.
  EXPECT_NE(about.find("script-src 'self' 'sha256-script'; "), std::string::npos) << about;
  EXPECT_EQ(csp_of("/app.js"), "");
  EXPECT_EQ(csp_of("/missing"), "");
}

TEST_F(AssetServerTest, AMissingFileIsNotFoundWithoutBody) {
  AssetResponse response = serve_asset(context, "/nothing/here");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.content_type, "");
}

TEST(AssetServer, AnEntryThatDoesNotDecompressToItsSizeIsAServerError) {
  const std::string good = compress("hello");
  // The first entry is not Brotli at all. The other two hold a valid stream that expands to 5
  // bytes, but they record 4 and 6, so both a longer and a shorter result must be refused.
  const PageAsset assets[] = {
      {"/index.html", "text/html", "not brotli at all", 5},
      {"/long.txt", "text/plain", good, 4},
      {"/short.txt", "text/plain", good, 6},
  };
  EmbeddedPage page{assets, {}};
  AppContext context = build_context(page).value();
  for (std::string_view path : {"/", "/long.txt", "/short.txt"}) {
    AssetResponse response = serve_asset(context, path);
    // The keys exist, so the answer is 500 and not 404, and no partly decompressed text goes out.
    EXPECT_EQ(response.status, 500) << path;
    EXPECT_EQ(response.body, "") << path;
  }
}

}  // namespace
}  // namespace tw
