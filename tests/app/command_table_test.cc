/*
 * Holds the dispatcher's command table against the permission set, then runs the language
 * detection commands through a headless App. The table test walks every entry, so a command added
 * without its grant fails here. The detection test compares answers row by row and then sends
 * arguments of the wrong shape.
 */
#include <gtest/gtest.h>

#include <set>

#include "command/dispatcher.h"
#include "config/permissions.h"
#include "platform/headless/headless.h"

namespace tw {
namespace {

// Every command the dispatcher knows is one the permission set grants; the names are unique.
TEST(CommandTable, EveryCommandIsAnApplicationCommandOfThePermissionSet) {
  // Only one direction is checked: a granted name without a command in the table does not fail
  // this test.
  std::set<std::string_view> app_commands(application_commands().begin(), application_commands().end());
  std::set<std::string_view> seen;
  for (const Command& c : command_table()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    EXPECT_TRUE(app_commands.count(c.name)) << c.name;
    EXPECT_TRUE(command_allowed(c.name)) << c.name;
    // Comparing the two conditions checks both ways: the handler that goes with the kind has to be
    // set, and the other one has to be null.
    EXPECT_EQ(c.kind == CommandKind::Sync, c.sync != nullptr) << c.name;
    EXPECT_EQ(c.kind == CommandKind::Async, c.async != nullptr) << c.name;
  }
}

TEST(DetectionCommands, AnswerThroughTheDispatcher) {
  // Detection is never run on the main loop: a synchronous handler would stall the window.
  ASSERT_NE(find_command("detect_language"), nullptr);
  EXPECT_EQ(find_command("detect_language")->kind, CommandKind::Async);
  auto app = make_headless_app();
  struct Case {
    const char* command;
    const char* args;
    Json answer;
  };
  // A known file name decides before the content does: "{}" beside a.py is python. Without a name,
  // or with null for it, the first line of the script decides. Finding no language is answered
  // with null and is not an error.
  const Case cases[] = {
      {"detect_language", R"({"content": ""})", nullptr},
      {"detect_language", R"({"content": "   \n\t "})", nullptr},
      {"detect_language", R"({"content": "", "filename": "a.py"})", "python"},
      {"detect_language", R"({"content": "{}", "filename": "a.py"})", "python"},
      {"detect_language", R"({"content": "#!/usr/bin/env python3\nprint(1)\n", "filename": null})", "python"},
      {"detect_language", R"({"content": "#!/usr/bin/env python3\nprint(1)\n"})", "python"},
      {"detect_by_filename", R"({"filename": "Dockerfile"})", "dockerfile"},
      {"detect_by_filename", R"({"filename": "notes.unknownext"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto r = call_command(*app, c.command, Json::parse(c.args));
    ASSERT_FALSE(r.answer.is_error()) << r.answer.json;
    EXPECT_EQ(r.answer.json, c.answer);
  }
  // The content is required and has to be a string; the file name may be left out or null, but not
  // a number.
  for (const char* bad : {R"({})", R"({"content": 3})", R"({"content": "x", "filename": 3})"}) {
    auto r = call_command(*app, "detect_language", Json::parse(bad));
    ASSERT_TRUE(r.answer.is_error()) << bad;
    EXPECT_NE(r.answer.json.get<std::string>().find("detect_language"), std::string::npos);
  }
  // Here the file name is the whole question, so null is refused, unlike in detect_language.
  EXPECT_TRUE(call_command(*app, "detect_by_filename", Json::parse(R"({"filename": null})")).answer.is_error());
}

}  // namespace
}  // namespace tw
