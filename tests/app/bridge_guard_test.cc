#include "app/bridge_guard.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(BridgeGuard, OriginKeyAndPermissionAreCheckedInThatOrder) {
  const char* key = "abcdefghij0123456789";
  struct Case {
    const char* origin;
    const char* method;
    const char* key;
    const char* command;
    int status;  // 0: admitted
    bool cors;
  };
  const Case cases[] = {
      {"tarnwick://localhost", "POST", key, "get_app_info", 0, true},
      {"tarnwick://localhost", "POST", key, "plugin:os|type", 0, true},
      {nullptr, "POST", key, "get_app_info", 403, false},  // a no-cors fetch sends no Origin
      {"null", "POST", key, "get_app_info", 403, false},
      {"https://example.com", "POST", key, "get_app_info", 403, false},
      {"tarnwick://localhost:1", "POST", key, "get_app_info", 403, false},
      {"http://localhost", "POST", key, "get_app_info", 403, false},
      {"tarnwick://localhost", "GET", key, "get_app_info", 405, true},
      {"tarnwick://localhost", "POST", nullptr, "get_app_info", 403, true},
      {"tarnwick://localhost", "POST", "abcdefghij012345678X", "get_app_info", 403, true},
      {"tarnwick://localhost", "POST", key, "plugin:shell|open", 403, true},
      {"tarnwick://localhost", "POST", key, "Get_App_Info", 403, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? c.origin : "(none)") + " " + c.command);
    auto refusal = check_bridge_call(c.origin, c.method, c.key, key, c.command);
    if (c.status == 0) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status, c.status);
    EXPECT_EQ(refusal->cors, c.cors);
  }
  auto acl = check_bridge_call("tarnwick://localhost", "POST", key, key, "plugin:shell|open");
  EXPECT_EQ(acl->message, "Command plugin:shell|open not allowed by ACL");
}

}  // namespace
}  // namespace tw
