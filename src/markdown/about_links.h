// The addresses behind the About dialog's links to the project's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/bridge.h"

namespace tw::markdown {

// The project's own public pages, fixed at build time.
inline constexpr std::string_view kRepositoryUrl = "https://github.com/tarnwick/tarnwick";
inline constexpr std::string_view kReleasesUrl = "https://github.com/tarnwick/tarnwick/releases";
inline constexpr std::string_view kLicenseUrl = "https://github.com/tarnwick/tarnwick/blob/main/LICENSE";

enum class AboutLinkTarget { License, Releases, ReleaseNotes, Repository };

// A target from its JSON form: the name as a string, or {"name": null}.
std::optional<AboutLinkTarget> parse_about_link_target(const Json& value);

// The address of a target; only the release notes read `version`, which becomes one path segment.
Result<std::string> about_link_url(AboutLinkTarget target, const std::optional<std::string>& version,
                                   std::string_view releases_url = kReleasesUrl);

}  // namespace tw::markdown
