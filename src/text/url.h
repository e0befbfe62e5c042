// The WHATWG URL standard's basic parser (absolute URLs, no base), its serialiser and path-segment
// appending: the subset that link checks and the project's own addresses need. Hosts of http, https,
// ftp, ws and wss URLs are lower-cased and converted with IDNA (UTS #46), or the URL is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tw::text {

struct Url {
  std::string scheme;  // lower-case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised (IPv6 in brackets); "" is the empty host; none: no host
  std::optional<std::uint16_t> port;  // none also when it is the scheme's default
  bool opaque_path = false;           // mailto:, tel:, javascript: and the like
  std::string opaque;                 // the path of an opaque-path URL
  std::vector<std::string> segments;  // the path of every other URL
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string serialize() const;
  // Percent-encodes `segment` as one path segment and appends it; "." and ".." are skipped.
  // REQUIRES: !opaque_path.
  void append_segment(std::string_view segment);
};

enum class UrlError {
  kMissingScheme,  // a relative reference: it would need a base URL
  kInvalid,        // any other failure
};

Result<Url, UrlError> parse_url(std::string_view input);

// Each "%" followed by two hexadecimal digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tw::text
