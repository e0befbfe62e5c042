// The table compiled into this build: the page build's files, or the placeholder page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/asset_server.h"
#include "config/brotli.h"

namespace tw {
namespace {

using ::testing::HasSubstr;

// Builds a policy source as a browser would match it: the SHA-256 of the exact text, in base64,
// with the single quotes that belong to the syntax. The 32 digest bytes become 44 characters and a
// terminating zero, which fit the 64-byte buffer and let it be read as a C string.
std::string csp_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

std::string plain(const PageAsset& asset) { return brotli_decompress(asset.stored, asset.plain_size).value(); }

// The text between the tags of each script element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  // Group 1 holds the attributes and group 2 the body. The body uses [\s\S] because a dot does not
  // match line breaks, and it is non-greedy so that a match ends at the first closing tag instead
  // of running into the next script.
  static const std::regex script(R"(<script(\s[^>]*)?>([\s\S]*?)</script\s*>)", std::regex::icase);
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    // A tag without attributes leaves group 1 unmatched, which reads as an empty string and so
    // counts as inline.
    if ((*it)[1].str().find("src") == std::string::npos) out.push_back((*it)[2].str());
  }
  return out;
}

std::string index_csp(const AppContext& context) {
  for (const auto& [name, value] : serve_asset(context, "/").headers) {
    if (name == "Content-Security-Policy") return value;
  }
  return "";
}

class EmbeddedPageTest : public ::testing::Test {
 protected:
  AppContext context = build_context(embedded_page()).value();
};

TEST_F(EmbeddedPageTest, EveryFileDecompressesToItsSizeUnderAnExactType) {
  // The transparent comparator lets find take a string view without building a string from it.
  const std::map<std::string, std::string, std::less<>> types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},   {".json", "application/json"},
      {".png", "image/png"},  {".woff2", "font/woff2"},   {".txt", "text/plain"}, {".md", "text/markdown"},
  };
  ASSERT_NE(embedded_page().find("/index.html"), nullptr);
  for (const auto& asset : embedded_page().assets) {
    ASSERT_TRUE(asset.key.starts_with("/")) << asset.key;
    auto result = brotli_decompress(asset.stored, asset.plain_size);
    ASSERT_TRUE(result) << asset.key << ": " << result.error().message;
    // The last dot decides, so a name with several dots is typed by its final extension.
    auto dot = asset.key.rfind('.');
    auto type = types.find(asset.key.substr(dot));
    ASSERT_NE(type, types.end()) << asset.key;
    EXPECT_EQ(asset.content_type, type->second) << asset.key;
  }
}

TEST_F(EmbeddedPageTest, TheDocumentPolicyListsTheHashOfEveryScriptFile) {
  std::string csp = index_csp(context);
  int scripts = 0;
  for (const auto& asset : embedded_page().assets) {
    if (asset.content_type != "text/javascript") continue;
    ++scripts;
    // The hash is taken over the decompressed text. The leading space makes it match only at the
    // start of a source in the list.
    EXPECT_THAT(csp, HasSubstr(" " + csp_source(plain(asset)))) << asset.key;
  }
  // Without this, a table with no scripts would pass the loop unchecked.
  EXPECT_GT(scripts, 0);
  // The loop shows that no hash is missing; the equal count catches a list with more entries than
  // there are script files.
  EXPECT_EQ(embedded_page().hashes.scripts.size(), static_cast<size_t>(scripts));
}

TEST_F(EmbeddedPageTest, TheDocumentCarriesTwoInlineScriptsThemeFirstAndThePolicyAdmitsBoth) {
  std::string html = plain(*embedded_page().find("/index.html"));
  auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_THAT(scripts[0], HasSubstr("localStorage"));
  EXPECT_LT(html.find("<script"), html.find("stylesheet"));
  EXPECT_LT(html.find("<script"), html.find("modulepreload"));

  std::string csp = index_csp(context);
  // Cuts out the one directive, from its name up to the next semicolon, so a hash listed under
  // another directive does not count.
  auto script_src = csp.substr(csp.find("script-src "));
  script_src = script_src.substr(0, script_src.find(';'));
  for (const auto& script : scripts) EXPECT_THAT(script_src, HasSubstr(" " + csp_source(script)));
  // A changed script must not be admitted.
  EXPECT_THAT(script_src, ::testing::Not(HasSubstr(csp_source(scripts[0] + " "))));
}

TEST_F(EmbeddedPageTest, OnlyScriptSrcIsExtended) {
  std::string csp = index_csp(context);
  std::string base = context.config.security.csp;
  // Cutting from the first hash to the semicolon that ends its directive must give back the
  // configured policy. For example, "script-src 'self' 'sha256-x'; img-src" loses only "
  // 'sha256-x'". A hash added to a second directive would remain and break the equality.
  auto hashes_start = csp.find(" 'sha256-");
  auto hashes_end = csp.find(';', hashes_start);
  EXPECT_EQ(csp.substr(0, hashes_start) + csp.substr(hashes_end), base);
  EXPECT_THAT(base, HasSubstr("connect-src 'self' ipc: "));
  EXPECT_THAT(base, HasSubstr("style-src 'self' 'unsafe-inline'; "));
}

TEST(WindowIcon, IsThirtyTwoPixelsSquareRgba) {
  auto icon = default_window_icon();
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon[3], 0) << "the top-left corner is transparent";
  // Four bytes per pixel, row by row: row 16, column 16 is pixel 528 and starts at byte 2112. Its
  // alpha is the fourth byte, at index 3 from there, as for the corner pixel above.
  const unsigned char* centre = &icon[(16 * 32 + 16) * 4];
  EXPECT_EQ(centre[3], 255);
}

}  // namespace
}  // namespace tw
