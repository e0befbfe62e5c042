/*
 * Runs the CSV commands through a headless app and checks their answers, the stored tables and the
 * handling of overlapping parses. Commands pass through the dispatcher to a registry that keeps
 * one table per window; the autosave registry supplies a document's line ending for the clipboard.
 * To test cancellation, an event sink holds a parse at its first progress message while the test
 * issues another command. The last two tests use the registry directly, without an app.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "command/dispatcher.h"
#include "csv/session_registry.h"
#include "csv/table_dump.h"
#include "platform/headless/headless.h"
#include "store/autosave_registry.h"

namespace tw {
namespace {

using ::testing::ElementsAre;

// Holds the parse thread at the first progress message sent over one channel, until released.
class GatedEvents : public RecordingEvents {
 public:
  explicit GatedEvents(uint64_t gated_channel) : gated_(gated_channel) {}
  void channel_send(const std::string& window, uint64_t channel, const Json& message) override {
    // Recorded before the wait, and before mu_ is taken, so the message is already in the log
    // while the parse is held.
    RecordingEvents::channel_send(window, channel, message);
    if (channel != gated_) return;
    std::unique_lock lock(mu_);
    reached_ = true;
    cv_.notify_all();
    // Waiting gives up mu_, so wait_reached and release can take it meanwhile. The released flag
    // is never reset, so later messages on this channel pass without stopping.
    cv_.wait(lock, [&] { return released_; });
  }
  // Returns false if no message arrives within 30 seconds, so a parse that never reports fails the
  // test instead of hanging it.
  bool wait_reached() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  uint64_t gated_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Both flags are guarded by mu_. They keep the state, so a wait that begins after the
  // notification still sees it.
  bool reached_ = false;
  bool released_ = false;
};

// Differs from the channels used elsewhere, 1 by default and 5 in the progress test, so only
// parses started on it are held.
constexpr uint64_t kGatedChannel = 77;

class CsvCommandsTest : public ::testing::Test {
 protected:
  // The commands look up their registries in the app, so both are handed over before the first
  // call. The test keeps its own pointers to inspect or fill them.
  void SetUp() override {
    app = make_headless_app(events);
    app->manage(registry);
    app->manage(autosave);
  }

  // Sends one command and returns its answer. An unhandled command is reported here, so a misspelt
  // name is not mistaken for an ordinary error answer.
  Answer call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    CallResult r = call_command(*app, command, std::move(args), window);
    EXPECT_TRUE(r.handled) << command;
    return r.answer;
  }
  static Json init_args(const std::string& text, uint64_t channel = 1) {
    return Json{{"text", text}, {"onEvent", {{"__tarnwickChannel", channel}}}};
  }
  Answer initialize(const std::string& text, const std::string& window = "main") {
    return call("csv_initialize", init_args(text), window);
  }
  // Starts csv_initialize without waiting for its answer.
  void start_initialize(AnswerSlot& slot, const std::string& text, uint64_t channel) {
    // The slot is filled later by the parse, so it has to outlive it; the tests wait on it before
    // they end. The function returns void because a fatal assertion needs that.
    ASSERT_TRUE(dispatch_command(*app, make_request("csv_initialize", init_args(text, channel), slot)));
  }
  // An error's JSON is a plain string. The substitute text makes an unexpected success show up as
  // a readable mismatch.
  std::string error_of(const Answer& a) { return a.is_error() ? a.json.get<std::string>() : "(no error)"; }

  std::shared_ptr<GatedEvents> events = std::make_shared<GatedEvents>(kGatedChannel);
  std::unique_ptr<App> app;
  std::shared_ptr<CsvSessionRegistry> registry = std::make_shared<CsvSessionRegistry>();
  std::shared_ptr<AutosaveRegistry> autosave = std::make_shared<AutosaveRegistry>();
};

// Gives a header line and n rows, numbered from 0, each ending in a line break.
std::string numbered_rows(size_t n) {
  std::string text = "id\n";
  for (size_t i = 0; i < n; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST_F(CsvCommandsTest, InitializeAnswersTheSnapshotAndRowPagesAreClampedToTheTable) {
  // The last row has no line break and still counts, which gives 10 rows. The semicolon is
  // detected from the text.
  Answer init = initialize("n;m\n" + std::string("0;a\n1;b\n2;c\n3;d\n4;e\n5;f\n6;g\n7;h\n8;i\n9;j"));
  ASSERT_FALSE(init.is_error()) << init.json;
  EXPECT_EQ(init.json.dump(),
            R"({"headers":["n","m"],"rowCount":10,"delimiter":";","errors":[],"version":1,"liveMirrorEnabled":true})");
  struct Case {
    uint64_t start, end;
    uint64_t first;
    std::vector<std::string> ids;
  };
  // The end is inclusive, so 0..4 gives five rows. With 10 rows, 8..20 stops at row 9, and 12..20
  // starts at 10 with nothing in it. A reversed range, 5..3, is empty and keeps its start.
  const Case cases[] = {
      {0, 4, 0, {"0", "1", "2", "3", "4"}}, {8, 20, 8, {"8", "9"}}, {12, 20, 10, {}}, {5, 3, 5, {}},
  };
  for (const Case& c : cases) {
    Answer page = call("csv_get_rows", {{"start", c.start}, {"end", c.end}});
    ASSERT_FALSE(page.is_error()) << page.json;
    EXPECT_EQ(page.json["start"], c.first);
    std::vector<std::string> ids;
    for (const auto& row : page.json["rows"]) ids.push_back(row[0]);
    EXPECT_EQ(ids, c.ids) << c.start << ".." << c.end;
    EXPECT_EQ(page.json["version"], 1);
  }
  EXPECT_EQ(call("csv_get_rows", {{"start", 2}, {"end", 2}}).json.dump(), R"({"start":2,"rows":[["2","c"]],"version":1})");
}

TEST_F(CsvCommandsTest, CellsOutsideTheDataAreEmptyAndNothingIsLeftAfterDispose) {
  ASSERT_FALSE(initialize("a,b,c\n1,2\n").is_error());
  struct Case {
    int64_t row;
    uint64_t col;
    const char* text;
  };
  // Row -1 is the header. The data row has two cells under three headers, so column 2 reads as
  // empty, as do row -2 and row 1, which lie outside the table.
  const Case cases[] = {{-1, 0, "a"}, {-1, 2, "c"}, {-1, 3, ""}, {0, 1, "2"}, {0, 2, ""}, {-2, 0, ""}, {1, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(call("csv_get_cell", {{"rowIndex", c.row}, {"colIndex", c.col}}).json, c.text);
  // The row comes back at its own length and is not padded to the three headers.
  EXPECT_EQ(call("csv_get_rows", {{"start", 0}, {"end", 0}}).json["rows"].dump(), R"([["1","2"]])");

  ASSERT_FALSE(initialize("x\n1", "other").is_error());
  EXPECT_EQ(call("csv_cancel").json, nullptr);
  EXPECT_FALSE(call("csv_get_rows", {{"start", 0}, {"end", 0}}).is_error()) << "cancel without a parse changes nothing";
  EXPECT_EQ(call("csv_dispose").json, nullptr);
  // Disposing a second time succeeds just like the first.
  EXPECT_EQ(call("csv_dispose").json, nullptr);
  // Each of these needs a table, so after the disposal all must give the same error, with
  // otherwise valid arguments.
  for (auto [command, args] : {std::pair<const char*, Json>{"csv_get_rows", {{"start", 0}, {"end", 0}}},
                               {"csv_get_cell", {{"rowIndex", 0}, {"colIndex", 0}}},
                               {"csv_mutate", {{"mutation", {{"type", "add-row"}, {"index", 0}}}}},
                               {"csv_undo", Json::object()},
                               {"csv_redo", Json::object()},
                               {"csv_flush_text", Json::object()},
                               {"csv_copy_to_clipboard", Json::object()}}) {
    EXPECT_EQ(error_of(call(command, args)), "No active CSV session for this window.") << command;
  }
  EXPECT_EQ(call("csv_get_cell", {{"rowIndex", -1}, {"colIndex", 0}}, "other").json, "x") << "the other window's table stays";
}

TEST_F(CsvCommandsTest, BadArgumentsFailBeforeAnythingChanges) {
  ASSERT_FALSE(initialize("a\n1").is_error());
  // Each entry has one fault: a negative or fractional index, a missing field, an unknown
  // mutation, a value out of range or a wrong type. The last lacks the onEvent channel.
  const std::pair<const char*, Json> bad[] = {
      {"csv_get_rows", {{"start", -1}, {"end", 2}}},
      {"csv_get_rows", {{"start", 0}}},
      {"csv_get_cell", {{"rowIndex", 0.5}, {"colIndex", 0}}},
      {"csv_get_cell", {{"colIndex", 0}}},
      {"csv_mutate", {{"mutation", {{"type", "paint-cell"}}}}},
      {"csv_mutate", {{"mutation", {{"type", "edit-cell"}, {"rowIndex", 0}, {"newValue", "x"}}}}},
      {"csv_mutate", {{"mutation", {{"type", "delete-rows"}, {"start", -1}, {"end", 0}}}}},
      {"csv_mutate", {{"mutation", {{"type", "move-rows"}, {"start", 0}, {"end", 0}, {"direction", 1e10}}}}},
      {"csv_mutate", {{"mutation", {{"type", "add-row"}, {"index", 0}}}, {"userEvent", 3}}},
      {"csv_mutate", {{"mutation", "add-row"}}},
      {"csv_initialize", {{"text", "a"}}},
  };
  for (const auto& [command, args] : bad) {
    std::string message = error_of(call(command, args));
    EXPECT_THAT(message, ::testing::StartsWith(std::string("Invalid arguments for command ") + command)) << args;
  }
  EXPECT_EQ(error_of(call("csv_mutate", {{"mutation", {{"type", "paint-cell"}}}})),
            "Invalid arguments for command csv_mutate: key mutation: unknown variant `paint-cell`, expected one of "
            "`edit-cell`, `edit-header`, `clear-cell`, `clear-selection`, `delete-rows`, `delete-columns`, `add-row`, "
            "`add-column`, `move-rows`, `move-columns`.");
  // The first table has version 1 and an applied mutation raises it, so an unchanged version shows
  // that none got through.
  EXPECT_EQ(call("csv_get_rows", {{"start", 0}, {"end", 0}}).json["version"], 1) << "nothing was applied";
}

// A mutation's fields are read in order; the first missing or ill-typed one is named.
TEST_F(CsvCommandsTest, AMutationNamesItsFirstBadField) {
  ASSERT_FALSE(initialize("a\n1").is_error());
  // The first case lacks rowIndex and also has an ill-typed newValue, yet rowIndex is named
  // because it is read first. The third stops at endRow, before the missing column fields.
  // 3000000000 is refused because the largest i32 is 2147483647.
  const std::pair<Json, std::string> cases[] = {
      {{{"type", "edit-cell"}, {"newValue", 1}}, "missing field `rowIndex`"},
      {{{"type", "edit-cell"}, {"rowIndex", 0}, {"colIndex", 0}, {"newValue", true}}, "invalid type: boolean true, expected a string"},
      {{{"type", "clear-selection"}, {"startRow", 0}, {"endRow", -2}}, "invalid type: negative integer -2, expected u64"},
      {{{"type", "move-columns"}, {"start", 0}, {"end", 0}, {"direction", 3000000000u}}, "invalid type: integer 3000000000, expected i32"},
      {{{"type", "add-column"}}, "missing field `index`"},
  };
  for (const auto& [mutation, cause] : cases) {
    EXPECT_EQ(error_of(call("csv_mutate", {{"mutation", mutation}})),
              "Invalid arguments for command csv_mutate: key mutation: " + cause + ".")
        << mutation;
  }
}

TEST_F(CsvCommandsTest, MutateUndoAndRedoAnswerWithTheMirrorChange) {
  ASSERT_FALSE(initialize("a,b\n1,2").is_error());
  Answer edit = call("csv_mutate", {{"mutation", {{"type", "edit-cell"}, {"rowIndex", 0}, {"colIndex", 1}, {"newValue", "x,y"}}},
                                    {"userEvent", "input.table"}});
  // Offsets count from the start of the text: in "a,b\n1,2" the final 2 is at 6, so the edit
  // replaces 6 to 7. The new value contains the delimiter and is therefore quoted, giving five
  // characters.
  EXPECT_EQ(edit.json.dump(),
            R"({"snapshot":{"headers":["a","b"],"rowCount":1,"delimiter":",","errors":[],"version":2,"liveMirrorEnabled":true},)"
            R"("applied":true,"mirrorText":null,"mirrorUserEvent":"input.table","mirrorChange":{"from":6,"to":7,"insert":"\"x,y\""}})");
  Answer undo = call("csv_undo");
  // The undo is expressed against the edited text, where the quoted value takes up 6 to 11.
  EXPECT_EQ(undo.json["mirrorChange"].dump(), R"({"from":6,"to":11,"insert":"2"})");
  EXPECT_EQ(undo.json["mirrorUserEvent"], "undo.table");
  Answer redo = call("csv_redo");
  EXPECT_EQ(redo.json["mirrorUserEvent"], "redo.table");
  // Undo and redo count as changes too: the edit gives version 2, the undo 3 and the redo 4.
  EXPECT_EQ(redo.json["snapshot"]["version"], 4);
  // Row 0 cannot move up. That is no error: the answer says that nothing was applied, and the
  // version stays at 4.
  Answer none = call("csv_mutate", {{"mutation", {{"type", "move-rows"}, {"start", 0}, {"end", 0}, {"direction", -1}}}});
  EXPECT_EQ(none.json["applied"], false);
  EXPECT_EQ(none.json["mirrorText"], nullptr);
  EXPECT_EQ(none.json["snapshot"]["version"], 4);
}

TEST_F(CsvCommandsTest, AnUneditedTableFlushesTheTextItWasGivenByteForByte) {
  // Has needless quotes, CRLF breaks and a blank last line, all of which a regenerated text would
  // lose.
  const std::string text = "name,\"age\"\r\n\"Ann\",30\r\n\r\n";
  ASSERT_FALSE(initialize(text).is_error());
  Answer flushed = call("csv_flush_text");
  ASSERT_EQ(flushed.kind, Answer::Kind::Bytes) << flushed.json;
  EXPECT_EQ(flushed.bytes, text);

  ASSERT_FALSE(call("csv_mutate", {{"mutation", {{"type", "edit-cell"}, {"rowIndex", 0}, {"colIndex", 1}, {"newValue", "31"}}}})
                   .is_error());
  // After an edit the text is written anew: breaks become LF, and the quotes that no value needs
  // and the blank line are gone.
  EXPECT_EQ(call("csv_flush_text").bytes, "name,age\nAnn,31\n");
  // Version 2 is the table's version after the one edit. The next flush must give the same bytes
  // from that state.
  EXPECT_EQ(registry->counters("main")->cached_text_version, 2u) << "the regenerated text is cached";
  EXPECT_EQ(call("csv_flush_text").bytes, "name,age\nAnn,31\n");
}

// An edit keeps one final line break when the text had one, in the mirror and in the flushed text alike.
TEST_F(CsvCommandsTest, AnEditedTableEndsWithALineBreakWhenItsTextDid) {
  struct Case {
    std::string text;
    std::string edited;
  };
  // CRLF and a lone CR count as final breaks but are written as LF. In the last case the text ends
  // in blanks after its break, so it does not end with one and the edited text gets none.
  const Case cases[] = {
      {"a,b\n1,2", "a,b\n1,x"},
      {"a,b\n1,2\n", "a,b\n1,x\n"},
      {"a,b\r\n1,2\r\n", "a,b\n1,x\n"},
      {"a,b\r1,2\r", "a,b\n1,x\n"},
      {"a,b\n1,2\n  ", "a,b\n1,x"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(initialize(c.text).is_error());
    Answer edit = call("csv_mutate", {{"mutation", {{"type", "edit-cell"}, {"rowIndex", 0}, {"colIndex", 1}, {"newValue", "x"}}},
                                      {"userEvent", "input.table"}});
    // The change's offsets refer to the text as the editor holds it, so both the original and the
    // expected text are put into that form before they are compared.
    EXPECT_EQ(csv::testing::apply_mirror_change(csv::testing::editor_form(c.text), edit.json["mirrorChange"]),
              csv::testing::editor_form(c.edited))
        << c.text;
    EXPECT_EQ(call("csv_flush_text").bytes, c.edited) << c.text;
  }
}

TEST_F(CsvCommandsTest, CopyToClipboardUsesTheDocumentsLineEndings) {
  // Only the window "crlf" gets an entry, with CRLF line endings. The window "lf" has none and
  // falls back to LF.
  autosave->insert_entry("crlf", "/notes/t.csv", DocumentSource::kVellums, "auto", "id", 1,
                        files::LineEnding::kCrlf, files::TextEncoding::kUtf8);
  ASSERT_FALSE(initialize("a\na\na", "crlf").is_error());
  ASSERT_FALSE(initialize("a\na\na", "lf").is_error());
  // Three letters and two breaks: 3 + 2 * 2 = 7 bytes with CRLF, and 3 + 2 = 5 with LF.
  EXPECT_EQ(call("csv_copy_to_clipboard", Json::object(), "crlf").json.dump(), R"({"version":1,"byteLength":7})");
  EXPECT_EQ(call("csv_copy_to_clipboard", Json::object(), "lf").json.dump(), R"({"version":1,"byteLength":5})");
  EXPECT_THAT(headless_services(*app).clipboard.writes(), ElementsAre("a\r\na\r\na", "a\na\na"));

  headless_services(*app).clipboard.fail_next("clipboard is gone");
  EXPECT_EQ(error_of(call("csv_copy_to_clipboard", Json::object(), "lf")), "Failed to write to clipboard: clipboard is gone");
}

TEST_F(CsvCommandsTest, ASecondInitializeCancelsTheRunningParseAndItsTableIsStored) {
  AnswerSlot first;
  // Large enough to reach the first progress message, where the gate holds the parse in the middle
  // of its work.
  start_initialize(first, numbered_rows(120'000), kGatedChannel);
  ASSERT_TRUE(events->wait_reached());  // the first parse holds at 50,000 rows
  // Uses the default channel, which is not gated, so it can finish while the first parse is still
  // held.
  Answer second = initialize("x\n1");
  ASSERT_FALSE(second.is_error()) << second.json;
  // Has to come before the wait below: the held parse cannot answer until it is released.
  events->release();
  EXPECT_EQ(error_of(first.wait()), "CSV parsing cancelled.");
  // The header x belongs to the second text, so the cancelled parse did not overwrite it.
  EXPECT_EQ(call("csv_get_cell", {{"rowIndex", -1}, {"colIndex", 0}}).json, "x");
  EXPECT_FALSE(registry->parsing("main"));
}

TEST_F(CsvCommandsTest, DisposeStopsARunningParseAndNothingIsStored) {
  AnswerSlot running;
  start_initialize(running, numbered_rows(120'000), kGatedChannel);
  ASSERT_TRUE(events->wait_reached());
  // Answers while the parse is still held, so disposing must not wait for the parse to end.
  EXPECT_EQ(call("csv_dispose").json, nullptr);
  events->release();
  EXPECT_EQ(error_of(running.wait()), "CSV parsing cancelled.");
  EXPECT_EQ(error_of(call("csv_get_rows", {{"start", 0}, {"end", 0}})), "No active CSV session for this window.");
  std::vector<Json> progress;
  for (const auto& m : events->channel_messages()) progress.push_back(m.message);
  // The message at 50,000 rows was sent before the hold. None follows for 100,000, so the parse
  // noticed the cancellation before getting that far.
  EXPECT_THAT(progress, ElementsAre(Json{{"type", "progress"}, {"parsedRows", 50000}}));
}

TEST_F(CsvCommandsTest, AnUncancelledParseReportsProgressInOrder) {
  Answer init = call("csv_initialize", init_args(numbered_rows(120'000), 5));
  ASSERT_FALSE(init.is_error());
  // The small tables in the other tests have the live mirror on; at this size it is off.
  EXPECT_EQ(init.json["liveMirrorEnabled"], false);
  std::vector<std::string> progress;
  for (const auto& m : events->channel_messages()) progress.push_back(m.message.dump());
  // One message per full 50,000 rows; the last 20,000 of the 120,000 are not reported.
  EXPECT_THAT(progress, ElementsAre(R"({"type":"progress","parsedRows":50000})", R"({"type":"progress","parsedRows":100000})"));
}

TEST(CsvParseRegistrations, ARegistrationIsRemovedOnlyByItsOwnNumber) {
  CsvSessionRegistry r;
  CsvParseRegistration first = r.register_parse("main");
  CsvParseRegistration other = r.register_parse("other");
  CsvParseRegistration second = r.register_parse("main");
  EXPECT_EQ(first.number, 0u);
  // One counter serves all windows: main gets 0, other gets 1, and main again gets 2.
  EXPECT_EQ(second.number, 2u);
  EXPECT_TRUE(first.cancel->load()) << "the newer call cancels the older one";
  EXPECT_FALSE(second.cancel->load());
  // Number 0 no longer matches main's registration, so this removes nothing. Were it removed by
  // window alone, the cancellation below would find no parse and the second flag would stay unset.
  r.end_parse("main", first.number);  // the older parse ends late
  r.cancel_parse("main");
  EXPECT_TRUE(second.cancel->load()) << "the newer registration was still there";
  // Cancelling acts on one window, so the parse registered for the other goes on.
  EXPECT_FALSE(other.cancel->load());
  r.end_parse("main", second.number);
  EXPECT_FALSE(r.parsing("main"));
  EXPECT_TRUE(r.parsing("other"));
}

TEST(CsvParseRegistrations, AnOlderParseNeverReplacesANewerTable) {
  CsvSessionRegistry r;
  auto newer = std::make_shared<CsvSession>();
  newer->parse_number = 5;
  auto older = std::make_shared<CsvSession>();
  older->parse_number = 4;
  EXPECT_TRUE(r.store("main", newer));
  // The parse numbers decide, not the order of arrival: 4 comes after 5 is stored and is refused,
  // with false telling the caller that its table was not kept.
  EXPECT_FALSE(r.store("main", older));
  EXPECT_EQ(r.counters("main")->parse_number, 5u);
}

}  // namespace
}  // namespace tw
