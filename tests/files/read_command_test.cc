/*
 * Follows a file read from its grant to the returned bytes and checks what it leaves behind: the
 * format on the grant, the tracked row, the event and the window's entry in FileReadCancellations.
 * A window has one current entry; begin cancels the one before it, and finish removes an entry
 * only if its number still matches. ReadGate stops reads inside the hook so that tests can fix the
 * order of events. A test has to wait for a read to arrive before acting on it, and release it
 * before waiting for its answer, or it would hang.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "command/dispatcher.h"
#include "files/commands/file_read_cancellations.h"
#include "files/commands/read_file_content.h"
#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw::files {
namespace {

using testing::CommandAppTest;

// Built from the byte range, so a zero byte in the content would not cut the text short.
std::string text_of(const Answer& answer) { return std::string(answer.bytes.begin(), answer.bytes.end()); }

// A null encoding asks the command to detect it; a name forces that encoding.
Json read_args(const AuthorizedDocument& document, std::uint64_t request_id, Json encoding = nullptr) {
  Json args = testing::document_handle(document);
  args["requestId"] = request_id;
  args["encoding"] = std::move(encoding);
  return args;
}

// Failed reads answer with an object that carries a kind, so a page can tell a plain error from a
// request to choose an encoding.
Json error_message(const std::string& message) { return Json{{"kind", "error"}, {"message", message}}; }

// Holds the reads that reach the file at the blocking pool until the test lets each one go, so a
// cancel or a second read can arrive while the first is provably under way.
class ReadGate {
 public:
  // Each read takes the next number on arrival and sleeps until released_ reaches it: after
  // release(1), read 1 goes on while read 2 stays. Waiting gives up the mutex, so further reads
  // can arrive and the test can release them.
  ReadGate() {
    set_before_file_read_hook([this] {
      std::unique_lock lock(mu_);
      int mine = ++arrived_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_ >= mine; });
    });
  }
  // Frees any read still held before the hook is removed, even when a test ends early on a failed
  // assertion. The number only has to exceed the count of reads that pass the gate.
  ~ReadGate() {
    release(1000);
    set_before_file_read_hook(nullptr);
  }
  void wait_arrived(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return arrived_ >= n; });
  }
  // Lets go of every read up to number n. The maximum keeps a smaller later call from taking a
  // release back.
  void release(int n) {
    std::lock_guard lock(mu_);
    released_ = std::max(released_, n);
    cv_.notify_all();
  }

 private:
  // Guards both counters. Tests and reads wait on the same condition variable for different
  // conditions, which is why every change notifies all waiters.
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  int released_ = 0;
};

class ReadCommandTest : public CommandAppTest {
 protected:
  FileReadCancellations& reads() { return *app->state<FileReadCancellations>(); }
  // Starts a read without waiting for its answer.
  AnswerSlot start_read(const Json& args, const std::string& window = "main") {
    AnswerSlot slot;
    EXPECT_TRUE(dispatch_command(*app, make_request("read_file_content", args, slot, window)));
    return slot;
  }
  // Gives nullopt until a successful read has recorded a format. The grant itself must exist,
  // since value() throws otherwise.
  std::optional<LineEnding> recorded_line_ending(const std::string& id) {
    return registry().grant_copy(id).value().line_ending;
  }
};

TEST_F(ReadCommandTest, FirstReadRecordsFormatTracksTheFileAndTellsEveryWindowOnce) {
  // The file starts with a UTF-8 byte order mark. The page gets the text without it but with its
  // CR LF intact, and the mark survives only as kUtf8Bom on the grant.
  auto path = write_file(local_dir() / "notes.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
  auto document = grant(path);

  Answer first = call("read_file_content", read_args(document, 1));
  ASSERT_EQ(first.kind, Answer::Kind::Bytes) << first.json.dump();
  EXPECT_EQ(text_of(first), "one\r\ntwo\r\n");
  {
    const DocumentGrant g = registry().grant_copy(document.document_id).value();
    EXPECT_EQ(g.line_ending, LineEnding::kCrlf);
    EXPECT_EQ(g.encoding, TextEncoding::kUtf8Bom);
  }
  auto row = get_tracked_file(storage(), path);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->source, "local");
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(events->events()[0].event, "files://recent-updated");
  EXPECT_TRUE(events->events()[0].payload.is_null());
  // An empty window name means the event was sent to all windows rather than to one.
  EXPECT_EQ(events->events()[0].window, "");

  // Already tracked: read again without a second event, and the entry of each read is gone.
  EXPECT_EQ(call("read_file_content", read_args(document, 2)).kind, Answer::Kind::Bytes);
  EXPECT_EQ(events->events().size(), 1u);
  EXPECT_FALSE(reads().running("main"));
}

TEST_F(ReadCommandTest, EmptyFileTakesTheDefaultLineEndingSetting) {
  auto document = grant(write_file(local_dir() / "empty.txt", ""));
  // An empty file has no line break to detect, so the setting decides. Its value is
  // case-sensitive: "CRLF" is not recognised and gives LF. Both rounds use one grant, so the
  // second also shows that a later read overwrites the recorded format.
  for (auto [setting, expected] : {std::pair{"crlf", LineEnding::kCrlf}, {"CRLF", LineEnding::kLf}}) {
    ASSERT_TRUE(persist_app_setting(storage(), "default_line_ending", std::string(setting)).ok());
    Answer answer = call("read_file_content", read_args(document, 1));
    ASSERT_EQ(answer.kind, Answer::Kind::Bytes) << answer.json.dump();
    EXPECT_EQ(text_of(answer), "");
    EXPECT_EQ(recorded_line_ending(document.document_id), expected) << setting;
  }
}

TEST_F(ReadCommandTest, EncodingArgumentAndDetectionErrors) {
  // The byte E9 would start a three-byte UTF-8 sequence, but a newline follows, so the text is not
  // valid UTF-8. As Windows-1252 the same byte is U+00E9, which the second read returns as C3 A9.
  auto document = grant(write_file(local_dir() / "legacy.txt", "caf\xE9\n"));

  Answer detected = call("read_file_content", read_args(document, 1));
  ASSERT_TRUE(detected.is_error());
  EXPECT_EQ(detected.json.dump(),
            R"({"kind":"encodingChoiceRequired","suggestedEncoding":"windows-1252","reason":"legacySingleByte"})");
  // A read that did not decode records nothing on the grant and tracks nothing.
  EXPECT_EQ(recorded_line_ending(document.document_id), std::nullopt);
  EXPECT_FALSE(get_tracked_file(storage(), local_dir() / "legacy.txt")->has_value());
  EXPECT_TRUE(events->events().empty());

  Answer chosen = call("read_file_content", read_args(document, 2, "windows-1252"));
  ASSERT_EQ(chosen.kind, Answer::Kind::Bytes);
  EXPECT_EQ(text_of(chosen), "caf\xC3\xA9\n");

  // Detection is requested with null; "auto" is refused like any other unknown name.
  EXPECT_EQ(call("read_file_content", read_args(document, 3, "auto")).json,
            error_message("Unsupported character encoding: auto"));
}

TEST_F(ReadCommandTest, RefusedReadStillCancelsTheWindowsEarlierReadAndRemovesOnlyItsOwnEntry) {
  // These entries are made directly, with no read behind them, so their flags can be checked
  // without any timing.
  auto earlier = reads().begin("main");
  auto other_window = reads().begin("second");

  Json args{{"documentId", "not-a-grant"}, {"documentGeneration", 1}, {"requestId", 8}};
  // The id is unknown, yet the command has begun its own entry by the time it refuses. That is
  // what cancels the earlier read, and the entry must be gone again afterwards.
  EXPECT_EQ(call("read_file_content", args).json, error_message("Document authorization is invalid or expired."));

  EXPECT_TRUE(earlier.cancelled->load());
  EXPECT_FALSE(other_window.cancelled->load());
  EXPECT_FALSE(reads().running("main"));
  EXPECT_TRUE(reads().running("second", other_window.number));

  // The earlier read's own clean-up, arriving late, leaves a newer entry alone.
  auto newest = reads().begin("main");
  // The number is out of date, so finish reports false and removes nothing.
  EXPECT_FALSE(reads().finish("main", earlier.number));
  EXPECT_TRUE(reads().running("main", newest.number));
  EXPECT_FALSE(newest.cancelled->load());
}

TEST_F(ReadCommandTest, NewerReadOfTheSameWindowCancelsTheOlderOneInFlight) {
  auto document = grant(write_file(local_dir() / "a.txt", "text\n"));
  ReadGate gate;
  AnswerSlot older = start_read(read_args(document, 1));
  // Waiting here before starting the next read fixes the numbers at the gate: the older read is 1
  // and the newer is 2.
  gate.wait_arrived(1);
  AnswerSlot newer = start_read(read_args(document, 2));
  gate.wait_arrived(2);

  // Only the older read goes on, so it finishes and cleans up while the newer one is still held
  // and its entry must survive.
  gate.release(1);
  EXPECT_EQ(older.wait().json, error_message("File read cancelled."));
  // The older read's clean-up ran and left the newer read's entry in place.
  EXPECT_TRUE(reads().running("main"));

  gate.release(2);
  Answer answer = newer.wait();
  ASSERT_EQ(answer.kind, Answer::Kind::Bytes) << answer.json.dump();
  EXPECT_EQ(text_of(answer), "text\n");
  EXPECT_FALSE(reads().running("main"));
}

TEST_F(ReadCommandTest, ReadsOfOtherWindowsDoNotInteract) {
  // One file granted to two windows. Sharing a path must not make one read cancel the other; only
  // the window counts.
  auto path = write_file(local_dir() / "shared.txt", "x");
  auto mine = grant(path, "main");
  auto theirs = grant(path, "second");
  ReadGate gate;
  AnswerSlot first = start_read(read_args(mine, 1), "main");
  gate.wait_arrived(1);
  AnswerSlot second = start_read(read_args(theirs, 1), "second");
  gate.wait_arrived(2);
  // Frees both reads at once, after both were seen in flight together.
  gate.release(2);
  EXPECT_EQ(first.wait().kind, Answer::Kind::Bytes);
  EXPECT_EQ(second.wait().kind, Answer::Kind::Bytes);
}

TEST_F(ReadCommandTest, CancelFileReadStopsTheReadInFlightAndOnlyThatOne) {
  auto document = grant(write_file(local_dir() / "a.txt", "text"));
  EXPECT_EQ(call("cancel_file_read").json, Json(nullptr));  // nothing to cancel

  ReadGate gate;
  AnswerSlot read = start_read(read_args(document, 1));
  gate.wait_arrived(1);
  Answer cancelled = call("cancel_file_read");
  EXPECT_EQ(cancelled.kind, Answer::Kind::Json);
  EXPECT_EQ(cancelled.json, Json(nullptr));
  // The cancel removes the entry at once, although the read is still held at the gate and learns
  // of it only after its release.
  EXPECT_FALSE(reads().running("main"));
  gate.release(1);
  EXPECT_EQ(read.wait().json, error_message("File read cancelled."));
  // A cancelled read must leave no format on the grant.
  EXPECT_EQ(recorded_line_ending(document.document_id), std::nullopt);

  // A read started after the cancel is not affected by it.
  gate.release(2);
  // This call blocks until it has its answer, so the gate had to be opened for read 2 beforehand.
  EXPECT_EQ(call("read_file_content", read_args(document, 2)).kind, Answer::Kind::Bytes);
}

TEST_F(ReadCommandTest, FormatIsRecordedOnlyWhileWindowAndGenerationStillMatch) {
  auto document = grant(write_file(local_dir() / "a.txt", "a\r\n"));
  ReadGate gate;
  AnswerSlot read = start_read(read_args(document, 1));
  gate.wait_arrived(1);
  // A rename while the read runs raises the generation.
  ASSERT_TRUE(registry().move_renamed_grant("main", document.document_id, 1, document.canonical_path));
  // The read started under generation 1 and ends when the grant is at 2. The page still gets its
  // bytes, but the format is dropped because the handle it belongs to is out of date.
  gate.release(1);
  EXPECT_EQ(read.wait().kind, Answer::Kind::Bytes);
  EXPECT_EQ(recorded_line_ending(document.document_id), std::nullopt);

  struct Case {
    const char* window;
    std::uint64_t generation;
    std::optional<LineEnding> expected;
  };
  // The order matters: the two mismatches run while the grant has no format, so nullopt proves
  // they wrote nothing. The matching call comes last because it fills the field.
  for (const Case& c : {Case{"second", 2, std::nullopt}, Case{"main", 1, std::nullopt},
                        Case{"main", 2, LineEnding::kCrlf}}) {
    registry().record_read_format(c.window, document.document_id, c.generation, LineEnding::kCrlf,
                                  TextEncoding::kUtf16Le);
    EXPECT_EQ(recorded_line_ending(document.document_id), c.expected) << c.window << " " << c.generation;
  }
  registry().record_read_format("main", "no-such-grant", 1, LineEnding::kLf, TextEncoding::kUtf8);  // no effect
}

TEST_F(ReadCommandTest, OversizedFileAndEscapedVellumAreRefused) {
  auto document = grant(write_file(local_dir() / "big.txt", ""));
  // The limit is 200 * 1024 * 1024 = 209,715,200 bytes, and this is one byte more, which the
  // message still rounds to 200.0 MB. Resizing grows the file without the test having to write its
  // content.
  std::filesystem::resize_file(local_dir() / "big.txt", 209'715'201);
  EXPECT_EQ(call("read_file_content", read_args(document, 1)).json,
            error_message("File is too large (200.0 MB). The maximum allowed size is 200 MB."));
  // The refusal also has to clear the window's entry.
  EXPECT_FALSE(reads().running("main"));

  // A vellum whose notes folder changed no longer authorises.
  auto vellum = grant(write_file(notes_dir() / "v.txt", "v"));
  // The grant was made under the old notes folder. Each read checks the vellum against the current
  // setting, so a handle that was valid a moment ago is refused once its file lies outside.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", (home_dir() / "elsewhere").string()).ok());
  std::filesystem::create_directories(home_dir() / "elsewhere");
  EXPECT_EQ(call("read_file_content", read_args(vellum, 2)).json,
            error_message("Managed document escaped the authorized notes root."));
}

}  // namespace
}  // namespace tw::files
