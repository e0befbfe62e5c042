/*
 * Drives the commands for identity, memory figures and menu state through a headless App, each by
 * way of call_command. The memory test first hands fixed text to parse_meminfo, where exact
 * figures can be compared, and then runs the real command, whose numbers depend on the machine.
 */
#include "app/app_info.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace tw {
namespace {

TEST(AppInfo, AnswersNameVersionAndPolicyInOrder) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  // An argument the command has no use for is no error.
  auto r = call_command(app, "get_app_info", Json::object({{"ignored", 1}}));
  ASSERT_FALSE(r.answer.is_error());
  // Comparing the dumped text pins the order of the keys as well as their values.
  EXPECT_EQ(r.answer.json.dump(), R"({"appName":"Tarnwick","appVersion":"0.4.0","updatePolicy":"self-update"})");
}

TEST(AppInfo, MemoryFiguresNeverWrap) {
  auto normal = parse_meminfo("MemTotal:       16000 kB\nMemFree:  1 kB\nMemAvailable:    4000 kB\n");
  ASSERT_TRUE(normal);
  // A kB counts as 1024 bytes, and used is total less available: 16000 - 4000 = 12000. MemFree
  // plays no part.
  EXPECT_EQ(normal->available, 4000u * 1024);
  EXPECT_EQ(normal->used, 12000u * 1024);

  // More available than total: an unsigned 100 - 200 would wrap to a huge figure, so used has to
  // stop at 0.
  auto odd = parse_meminfo("MemTotal: 100 kB\nMemAvailable: 200 kB\n");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->used, 0u);

  EXPECT_FALSE(parse_meminfo("MemTotal: 100 kB\n"));
  // The label has to match whole; MemTotalX does not stand in for MemTotal.
  EXPECT_FALSE(parse_meminfo("MemTotalX: 100 kB\nMemAvailable: 1 kB\n"));

  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  auto r = call_command(app, "get_memory_info");
  ASSERT_FALSE(r.answer.is_error()) << r.answer.json;
  EXPECT_GT(r.answer.json["available"].get<uint64_t>(), 0u);
  EXPECT_EQ(r.answer.json.begin().key(), "available");
}

TEST(AppInfo, MenuNotificationsNeedTheirBoolean) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  EXPECT_EQ(call_command(app, "set_menu_word_wrap", Json::parse(R"({"checked": false})")).answer.json, nullptr);
  EXPECT_EQ(call_command(app, "set_menu_save_enabled", Json::parse(R"({"enabled": true})")).answer.json, nullptr);
  auto missing = call_command(app, "set_menu_word_wrap");
  ASSERT_TRUE(missing.answer.is_error());
  EXPECT_NE(missing.answer.json.get<std::string>().find("checked"), std::string::npos);
  EXPECT_NE(missing.answer.json.get<std::string>().find("set_menu_word_wrap"), std::string::npos);
  // The number 1 is not taken for true.
  EXPECT_TRUE(call_command(app, "set_menu_save_enabled", Json::parse(R"({"enabled": 1})")).answer.is_error());
}

}  // namespace
}  // namespace tw
