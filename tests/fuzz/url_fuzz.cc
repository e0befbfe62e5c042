// Any text as an absolute URL: parsing never crashes, a parsed URL's serialisation parses back to itself,
// and appending a path segment keeps it a URL that parses to the same serialisation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the URL, the rest a path segment.
  const std::size_t newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  const std::string_view segment = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  (void)tw::text::percent_decode(input);

  auto url = tw::text::parse_url(text);
  if (!url) return 0;
  const std::string once = url->serialize();
  auto again = tw::text::parse_url(once);
  if (!again || again->serialize() != once || again->scheme != url->scheme) __builtin_trap();
  if (!url->opaque_path) {
    url->append_segment(segment);
    const std::string appended = url->serialize();
    auto reread = tw::text::parse_url(appended);
    if (!reread || reread->serialize() != appended) __builtin_trap();
  }
  return 0;
}
