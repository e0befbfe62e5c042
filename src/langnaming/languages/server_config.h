// Function namers of container build files and web-server configurations.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::langnaming {

// Label, build stage or base image, start command, application name or directory, exposed port.
std::optional<std::string> name_dockerfile(std::string_view content);

// Server name, upstream group, listening port, location path.
std::optional<std::string> name_nginx(std::string_view content);

std::span<const std::string_view> server_config_patterns();

}  // namespace tw::langnaming
