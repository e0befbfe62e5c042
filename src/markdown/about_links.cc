#include "markdown/about_links.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/url.h"

namespace tw::markdown {
namespace {

constexpr std::size_t kMaxVersionBytes = 128;

constexpr std::array<std::pair<std::string_view, AboutLinkTarget>, 4> kTargetNames = {{
    {"license", AboutLinkTarget::License},
    {"releases", AboutLinkTarget::Releases},
    {"releaseNotes", AboutLinkTarget::ReleaseNotes},
    {"repository", AboutLinkTarget::Repository},
}};

bool valid_version(std::string_view v) {
  if (v.empty() || v.size() > kMaxVersionBytes) return false;
  return std::ranges::all_of(v, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '_';
  });
}

Result<std::string> append_segments(std::string_view base, std::initializer_list<std::string_view> segments) {
  auto url = text::parse_url(base);
  if (!url) return fail("The configured releases URL is invalid.");
  if (url->opaque_path) return fail("The configured releases URL cannot be extended.");
  for (std::string_view segment : segments) url->append_segment(segment);
  return url->serialize();
}

}  // namespace

std::optional<AboutLinkTarget> parse_about_link_target(const Json& value) {
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    name = value.begin().key();
  } else {
    return std::nullopt;
  }
  for (const auto& [known, target] : kTargetNames) {
    if (known == name) return target;
  }
  return std::nullopt;
}

Result<std::string> about_link_url(AboutLinkTarget target, const std::optional<std::string>& version,
                                   std::string_view releases_url) {
  switch (target) {
    case AboutLinkTarget::License: return std::string(kLicenseUrl);
    case AboutLinkTarget::Releases: return std::string(releases_url);
    case AboutLinkTarget::Repository: return std::string(kRepositoryUrl);
    case AboutLinkTarget::ReleaseNotes: break;
  }
  if (!version) return fail("A release version is required.");
  if (!valid_version(*version)) return fail("Release version is invalid.");
  const std::string tag = version->starts_with('v') ? *version : "v" + *version;
  return append_segments(releases_url, {"tag", tag});
}

}  // namespace tw::markdown
