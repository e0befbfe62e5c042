/*
 * Checks which addresses allow_navigation admits and that the permissions policy value keeps its
 * exact wording.
 */
#include "platform/navigation.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Navigation, OnlyThePagesOwnOriginIsAdmitted) {
  // A port, a user name, a longer host such as localhost.evil or a missing "//" each turns the
  // answer to false; path, query and fragment make no difference.
  const std::pair<const char*, bool> cases[] = {
      {"tarnwick://localhost/", true},
      {"tarnwick://localhost", true},
      {"tarnwick://localhost/index.html?x=1#top", true},
      {"tarnwick://localhost/deep/path/", true},
      {"TARNWICK://localhost/", true},  // schemes are case-insensitive
      {"tarnwick://localhost:8080/", false},
      {"tarnwick://user@localhost/", false},
      {"tarnwick://localhost.evil/", false},
      {"tarnwick://other/", false},
      {"tarnwick:localhost/", false},
      {"https://example.com/", false},
      {"http://localhost/", false},  // the plain-http form could reach a real local server
      {"https://localhost/", false},
      {"http://localhost:8080/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"ipc://localhost/get_app_info", false},
      {"", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(allow_navigation(url), allowed) << url;
}

TEST(Navigation, PermissionsPolicyValueIsExact) {
  // The whole string is compared, so a change of order or spacing fails too. Empty parentheses
  // deny the feature to every origin.
  EXPECT_EQ(kPermissionsPolicyValue,
            "camera=(), microphone=(), geolocation=(), display-capture=(), usb=(), serial=(), hid=(), "
            "payment=()");
}

}  // namespace
}  // namespace tw
