// Namers of markup: HTML by its title, heading or meta tags; XML and component files by their first
// tag and attribute values; Markdown by front matter, first real heading or the kind of document.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::langnaming {

std::optional<std::string> name_html(std::string_view content);

// The first tag that is not meta, link, script or style, then up to two id/name/class/title values.
std::optional<std::string> markup_tag_name(std::string_view content);

// Registered for xml, svelte, vue and angular.
std::optional<std::string> name_markup(std::string_view content);

std::optional<std::string> name_markdown(std::string_view content);

std::span<const std::string_view> markup_patterns();

}  // namespace tw::langnaming
