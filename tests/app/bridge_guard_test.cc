/*
 * Puts calls to check_bridge_call and check_body_take and looks at the refusal they return, where
 * an empty optional means the call is admitted. In the tables each refused row departs from the
 * first, admitted row in one respect, so a failing row points at the check that slipped. The test
 * of command names also asks find_command, which ties the refusal to what the dispatcher knows.
 */
#include "app/bridge_guard.h"

#include <gtest/gtest.h>

#include "command/dispatcher.h"

namespace tw {
namespace {

TEST(BridgeGuard, OriginKeyAndPermissionAreCheckedInThatOrder) {
  const char* key = "abcdefghij0123456789";
  // A null origin or key is passed on as null, which is how a call without one is put to the
  // check.
  struct Case {
    const char* origin;
    const char* method;
    const char* key;
    const char* command;
    int status;  // 0: admitted
    // False in the rows refused for their origin and true once the origin has passed, so it shows
    // which check came first. It is not compared for admitted rows.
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
    // The third argument is the key the call shows, the fourth the key it has to equal.
    auto refusal = check_bridge_call(c.origin, c.method, c.key, key, c.command);
    if (c.status == 0) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    // An ASSERT, because the lines after it read through the optional.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status, c.status);
    EXPECT_EQ(refusal->cors, c.cors);
  }
  auto acl = check_bridge_call("tarnwick://localhost", "POST", key, key, "plugin:shell|open");
  EXPECT_EQ(acl->message, "Command plugin:shell|open not allowed by ACL");
}

// A name that is not exactly a command's fails as a command outside the permission set does (the ACL
// refusal, not a "not found"), and no handler answers to it: names are matched exactly, case and blanks
// included.
TEST(BridgeGuard, NamesThatAreNotACommandAreRefusedByTheAclAndReachNoHandler) {
  const char* key = "abcdefghij0123456789";
  const std::string names[] = {"Read_file_content", "read_file_content ", " read_file_content", "read_file",
                               "READ_FILE_CONTENT", "read_file_content\t", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE("'" + name + "'");
    auto refusal = check_bridge_call("tarnwick://localhost", "POST", key, key, name);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status, 403);
    EXPECT_TRUE(refusal->cors);
    // The name comes back in the message exactly as it was sent, so a trailing tab or blank is
    // still there.
    EXPECT_EQ(refusal->message, "Command " + name + " not allowed by ACL");
    EXPECT_EQ(find_command(name), nullptr);
  }
  // The exact spelling passes both checks, which shows that the names above fail by their spelling
  // and not because the command is unknown.
  EXPECT_FALSE(check_bridge_call("tarnwick://localhost", "POST", key, key, "read_file_content").has_value());
  EXPECT_NE(find_command("read_file_content"), nullptr);
}

// A body waiting in shared memory goes only to a page of the page's own origin that shows the key.
TEST(BridgeGuard, ABodyIsTakenOnlyByThePagesOwnOriginWithTheKey) {
  const char* key = "abcdefghij0123456789";
  struct Case {
    const char* uri;
    const char* key;
    bool admitted;
  };
  const Case cases[] = {
      {"tarnwick://localhost/", key, true},
      {"tarnwick://localhost/index.html?x#y", key, true},
      {"tarnwick://localhost", key, false},
      {"tarnwick://localhost.example.com/", key, false},
      {"tarnwick://localhost:1/", key, false},
      {"http://localhost/", key, false},
      {"about:blank", key, false},
      {nullptr, key, false},
      {"tarnwick://localhost/", nullptr, false},
      {"tarnwick://localhost/", "", false},
      {"tarnwick://localhost/", "abcdefghij012345678X", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri ? c.uri : "(none)") + " " + (c.key ? c.key : "(no key)"));
    auto refusal = check_body_take(c.uri, c.key, key);
    EXPECT_EQ(!refusal.has_value(), c.admitted);
    if (refusal) {
      EXPECT_EQ(refusal->status, 403);
    }
  }
  EXPECT_TRUE(check_body_take("tarnwick://localhost/", "", "").has_value());
}

}  // namespace
}  // namespace tw
