// Guards of the main window: where its page may navigate, and the header every served file carries.
#pragma once

#include <string_view>

namespace tw {

inline constexpr std::string_view kPageScheme = "tarnwick";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "tarnwick://localhost";

// Only the page's own origin (the custom scheme, the loopback host exactly, no port) is admitted; paths,
// queries and fragments are not examined. The plain-http form of the local origin is not admitted here,
// because on this desktop it could reach a real local server.
bool allow_navigation(std::string_view url);

inline constexpr std::string_view kPermissionsPolicyName = "Permissions-Policy";
inline constexpr std::string_view kPermissionsPolicyValue =
    "camera=(), microphone=(), geolocation=(), display-capture=(), usb=(), serial=(), hid=(), payment=()";

}  // namespace tw
