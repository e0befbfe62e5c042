// What the page may load (content security policy) and the headers that go on every page response.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/page_assets.h"

namespace tw {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kPermissionsPolicyHeader = "Permissions-Policy";
inline constexpr std::string_view kPermissionsPolicy =
    "camera=(), microphone=(), geolocation=(), display-capture=(), usb=(), serial=(), hid=(), payment=()";

struct SecuritySettings {
  std::string csp;                    // the policy before the script hashes are added
  HeaderList headers;                 // configured headers of every page response
  std::vector<std::string> capabilities;
};

SecuritySettings default_security_settings();

// The policy sent with the HTML document `key`: script-src extended by the hash of every script file of
// the page and of each inline script of that document. No other directive changes.
std::string document_csp(std::string_view csp, const EmbeddedPage& page, std::string_view key);

}  // namespace tw
