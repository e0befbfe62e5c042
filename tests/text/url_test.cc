/*
 * Feeds URL text to the parser and compares what it serializes to, or the kind of error it gives.
 * The errors fall into two groups that callers can tell apart: text without a scheme, which may be
 * a relative reference, and text with a scheme that is still no valid URL. Segment appending and
 * percent decoding are tested at the end.
 */
#include "text/url.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::text {
namespace {

TEST(ParseUrl, SerialisesAbsoluteUrls) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com", "https://example.com/"},
      {"HTTP://EXAMPLE.COM/A", "http://example.com/A"},
      {"  https://example.com/a b?c d#e f\n", "https://example.com/a%20b?c%20d#e%20f"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"https://u:p@example.com/", "https://u:p@example.com/"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/a/%2e%2E/b", "https://example.com/b"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"https://example.com/?q='x'", "https://example.com/?q=%27x%27"},
      {"https://BÜCHER.example/", "https://xn--bcher-kva.example/"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"https://ex%41mple.com/", "https://example.com/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://192.168.0.257/", ""},
      {"http://[::1]:80/", "http://[::1]/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
      {"mailto:Someone@Example.com?subject=hi there", "mailto:Someone@Example.com?subject=hi%20there"},
      {"tel:+1 555", "tel:+1 555"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"file:///C:/x.txt", "file:///C:/x.txt"},
      {"c:\\pictures\\a.png", "c:\\pictures\\a.png"},
      {"foo://host/p?q#f", "foo://host/p?q#f"},
      {"foo:/a/../b", "foo:/b"},
  };
  for (const auto& [input, expected] : cases) {
    auto url = parse_url(input);
    // An empty expectation marks input that must be refused.
    if (expected.empty()) {
      EXPECT_FALSE(url.ok()) << input;
      continue;
    }
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_EQ(url->serialize(), expected) << input;
  }
}

TEST(ParseUrl, TellsRelativeReferencesFromInvalidUrls) {
  // 1a:b belongs here because a scheme has to start with a letter.
  for (const char* relative : {"", "#top", "notes.md", "../img/a.png", "/x", "//host/x", "?q", "1a:b", "a b"}) {
    auto url = parse_url(relative);
    ASSERT_FALSE(url.ok()) << relative;
    EXPECT_EQ(url.error(), UrlError::kMissingScheme) << relative;
  }
  for (const char* invalid : {"http://", "https://exa mple.com/", "http://a:99999/", "http://a:b/", "http://[::1/",
                              "https://@/", "http://ex%00ample/", "https://a<b/", "https://xn--/", "https://\xE2\x80\x8F.com/"}) {
    auto url = parse_url(invalid);
    ASSERT_FALSE(url.ok()) << invalid;
    EXPECT_EQ(url.error(), UrlError::kInvalid) << invalid;
  }
}

TEST(ParseUrl, AppendsPathSegmentsBeforeQueryAndFragment) {
  auto url = parse_url("https://h/r/releases?x=1#f");
  ASSERT_TRUE(url.ok());
  url->append_segment("tag");
  // Neither adds a segment nor removes tag.
  url->append_segment("..");
  // Left bare, # and ? would start a fragment or a query inside the path.
  url->append_segment("v1 #?");
  EXPECT_EQ(url->serialize(), "https://h/r/releases/tag/v1%20%23%3F?x=1#f");
  // Always one segment, however it is spelled.
  url->append_segment("a/..\\b");
  // The % itself is escaped to %25, so a later parse does not see a dot segment here.
  url->append_segment("%2e%2e");
  EXPECT_EQ(url->serialize(), "https://h/r/releases/tag/v1%20%23%3F/a%2F..%5Cb/%252e%252e?x=1#f");
  EXPECT_TRUE(parse_url("mailto:x")->opaque_path);
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  EXPECT_EQ(percent_decode("a%20b%zz%4"), "a b%zz%4");
  // The result is raw bytes: %ff gives FF, which is not valid UTF-8, and no replacement takes
  // place.
  EXPECT_EQ(percent_decode("%E4%B8%AD%ff"), "\xE4\xB8\xAD\xFF");
}

}  // namespace
}  // namespace tw::text
