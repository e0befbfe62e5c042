/*
 * Checks which commands a window may call. The command lists are the reference: the grants built
 * by build_permission_authority must match them exactly, and command_allowed must accept each
 * listed command. Further tests cover the spelling of command and permission names, the refusal of
 * near misses and other windows, and the text of a refusal.
 */
#include "config/permissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tw {
namespace {

TEST(Permissions, GrantsExactlyTheApplicationAndFrameworkCommandsToMain) {
  auto authority = build_permission_authority();
  // Begin and end come from separate calls, so the function has to hand out the same storage each
  // time.
  std::set<std::string> expected(application_commands().begin(), application_commands().end());
  expected.insert(framework_commands().begin(), framework_commands().end());
  ASSERT_EQ(application_commands().size(), 66u);
  ASSERT_EQ(framework_commands().size(), 11u);
  // A set drops repeats, so 66 + 11 = 77 holds only if no command appears twice, within a list or
  // across both.
  ASSERT_EQ(expected.size(), 77u) << "the lists hold a duplicate";

  std::set<std::string> granted;
  for (const auto& [command, grant] : authority.grants) {
    granted.insert(command);
    EXPECT_EQ(grant.window, "main") << command;
    EXPECT_TRUE(grant.local) << command;
  }
  // Equality works both ways: a listed command without a grant fails, and so does a grant for an
  // unlisted command.
  EXPECT_EQ(granted, expected);
  for (const auto& command : expected) EXPECT_TRUE(command_allowed(command)) << command;
}

TEST(Permissions, ApplicationCommandsAreSortedSnakeCase) {
  auto commands = application_commands();
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
  for (auto command : commands) {
    // Digits are refused as well as capitals and hyphens. A new command whose name needs one has
    // to change this rule too.
    EXPECT_EQ(command.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << command;
  }
  for (auto command : framework_commands()) {
    EXPECT_TRUE(command.starts_with("plugin:")) << command;
    EXPECT_NE(command.find('|'), std::string_view::npos) << command;
  }
}

TEST(Permissions, TheAppManifestHoldsAllowAndDenyForEachCommandWithHyphens) {
  auto authority = build_permission_authority();
  const auto& app = authority.manifests.at(std::string(kAppManifest));
  // Two entries for each of the 66 application commands, one to allow and one to deny.
  EXPECT_EQ(app.size(), 132u);
  ASSERT_TRUE(app.contains("allow-delete-file"));
  // Only the permission's name has hyphens; the command inside it keeps its underscores. Each
  // entry fills one side, so the allow entry's deny list is empty.
  EXPECT_THAT(app.at("allow-delete-file").allow, ::testing::ElementsAre("delete_file"));
  EXPECT_TRUE(app.at("allow-delete-file").deny.empty());
  ASSERT_TRUE(app.contains("deny-duplicate-local-file-as-vellum"));
  EXPECT_THAT(app.at("deny-duplicate-local-file-as-vellum").deny,
              ::testing::ElementsAre("duplicate_local_file_as_vellum"));
  EXPECT_EQ(permission_name("allow", "get_app_info"), "allow-get-app-info");
}

TEST(Permissions, RefusesEverythingElse) {
  // The match must be exact: trimming blanks, folding case or turning hyphens into underscores
  // before the lookup would let some of these through.
  for (std::string_view command : {
           "plugin:window|show",        // window operations beyond the granted six
           "plugin:window|set_title",
           "plugin:window|maximize",
           "plugin:event|emit_to",      // emitting to one target
           "plugin:clipboard|read_text",
           "plugin:dialog|open",
           "Get_app_info",              // exact, case-sensitive
           "GET_APP_INFO",
           "get_app_info ",             // trailing blank
           " get_app_info",
           "get-app-info",              // the permission's spelling is not a command
           "allow-get-app-info",
           "get_app_info\n",
           "",
           "unknown_command",
       }) {
    // The quotes in the message make blanks and the empty command visible.
    EXPECT_FALSE(command_allowed(command)) << '"' << command << '"';
  }
}

TEST(Permissions, OnlyTheWindowLabelledMainIsGranted) {
  auto authority = build_permission_authority();
  // The same command is used throughout, so only the window label can change the result.
  EXPECT_TRUE(authority.allows("get_app_info", "main"));
  EXPECT_FALSE(authority.allows("get_app_info", "Main"));
  EXPECT_FALSE(authority.allows("get_app_info", "other"));
  EXPECT_FALSE(authority.allows("get_app_info", ""));
}

TEST(Permissions, RefusalMessage) {
  EXPECT_EQ(acl_refusal("plugin:window|show"), "Command plugin:window|show not allowed by ACL");
}

}  // namespace
}  // namespace tw
