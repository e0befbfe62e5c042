/*
 * Follows a request to its handler and the answer back. The lookup tests use the real command
 * table; the others build commands on the spot and give them to run_command, which needs no entry
 * in the table. An AnswerSlot catches the answer: ready() tells whether it has arrived, and wait()
 * blocks until it has.
 */
#include "command/dispatcher.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "command/arguments.h"
#include "platform/headless/headless.h"

namespace tw {
namespace {


TEST(Dispatcher, OnlyExactNamesAreKnown) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  for (const char* name : {"GET_APP_INFO", "get_app_info ", " get_app_info", "get_app", "get_app_info\n",
                           "plugin:get_app_info", ""}) {
    SCOPED_TRACE(name);
    // An unknown name still gets an answer, the not-found message; handled is what tells the two
    // cases apart.
    auto r = call_command(app, name);
    EXPECT_FALSE(r.handled);
    EXPECT_EQ(r.answer.json, command_not_found_message(name));
  }
  auto r = call_command(app, "get_app_info");
  EXPECT_TRUE(r.handled);
  EXPECT_FALSE(r.answer.is_error());
}

TEST(Dispatcher, TableNamesAreUnique) {
  std::set<std::string_view> names;
  for (const Command& c : command_table()) EXPECT_TRUE(names.insert(c.name).second) << c.name;
}

TEST(Dispatcher, SyncAnswersBeforeReturnAsyncAfter) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  std::latch release(1);
  // The handlers capture nothing, and a static needs no capture, so they reach the local latch
  // through this pointer.
  static std::latch* gate;
  gate = &release;
  const Command async_cmd = async_command("test_async", [](App& app, Request&) -> Task<Answer> {
    co_await app.runtime().blocking("gate", [] { gate->wait(); });
    co_return Answer::ok("late");
  });
  const Command sync_cmd = sync_command("test_sync", [](App&, Request&) { return Answer::ok("now"); });

  AnswerSlot sync_slot;
  run_command(sync_cmd, app, make_request("test_sync", Json::object(), sync_slot));
  EXPECT_TRUE(sync_slot.ready());
  EXPECT_EQ(sync_slot.wait().json, "now");

  AnswerSlot async_slot;
  run_command(async_cmd, app, make_request("test_async", Json::object(), async_slot));
  // The latch is released only on the next line, so run_command must have returned while the
  // handler was still waiting. A handler that held up the caller would hang the test here.
  EXPECT_FALSE(async_slot.ready());
  release.count_down();
  EXPECT_EQ(async_slot.wait().json, "late");
}

TEST(Dispatcher, EveryRequestIsAnsweredExactlyOnce) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  const Command throwing = async_command("test_throw", [](App& app, Request&) -> Task<Answer> {
    // The sleep comes first, so the exception leaves a coroutine that was suspended and resumed,
    // not the first call into it.
    co_await app.runtime().sleep(std::chrono::milliseconds(1));
    throw std::runtime_error("boom");
  });
  // An int is no std::exception and has no what() to quote, so the test asks only for an error
  // answer.
  const Command sync_throwing = sync_command("test_sync_throw", [](App&, Request&) -> Answer { throw 42; });

  AnswerSlot a;
  run_command(throwing, app, make_request("test_throw", Json::object(), a));
  EXPECT_EQ(a.wait().json, "Command test_throw failed: boom");

  AnswerSlot b;
  run_command(sync_throwing, app, make_request("test_sync_throw", Json::object(), b));
  EXPECT_TRUE(b.wait().is_error());

  // A request dropped by whoever holds it still answers the page once.
  int answers = 0;
  {
    Request dropped;
    dropped.command = "x";
    // The callback counts answers, and nobody calls answer(), so the count can rise only when the
    // responder is destroyed at the end of the block.
    dropped.responder = Responder("x", [&](Answer) { ++answers; });
  }
  EXPECT_EQ(answers, 1);

  Responder twice("y", [&](Answer) { ++answers; });
  twice.answer(Answer::ok());
  twice.answer(Answer::ok());
  // The count stood at 1 before this responder, so 2 means that its second answer was ignored.
  EXPECT_EQ(answers, 2);
}

TEST(Dispatcher, AsyncCommandsRunConcurrently) {
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  static std::latch* both;
  // Each handler waits until the other has arrived too. If commands ran one after the other, the
  // first would never finish and the test would hang rather than fail.
  std::latch gate(2);
  both = &gate;
  const Command meet = async_command("test_meet", [](App& app, Request&) -> Task<Answer> {
    co_await app.runtime().blocking("meet", [] { both->arrive_and_wait(); });
    co_return Answer::ok(true);
  });
  AnswerSlot a, b;
  run_command(meet, app, make_request("test_meet", Json::object(), a));
  run_command(meet, app, make_request("test_meet", Json::object(), b));
  EXPECT_EQ(a.wait().json, true);
  EXPECT_EQ(b.wait().json, true);
}

}  // namespace
}  // namespace tw
