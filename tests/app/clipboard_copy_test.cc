/*
 * Sends the pieces of a clipboard copy through the dispatcher as raw bytes with their details in
 * headers, then reads what reached the headless clipboard. Between calls the copy lives in
 * ClipboardCopyRegistry, one for each window: index 0 starts it, later indexes have to follow
 * without a gap, and the piece marked final has the whole text checked and written. The size test
 * talks to the registry directly, and the line-ending test first registers a document for the
 * window.
 */
#include "app/clipboard_copy.h"

#include <gtest/gtest.h>

#include "command/dispatcher.h"
#include "platform/headless/headless.h"
#include "store/autosave_registry.h"

namespace tw {
namespace {

class ClipboardCopyTest : public ::testing::Test {
 protected:
  // The registries are managed by hand instead of through setup_app, so these tests need no data
  // directory.
  void SetUp() override {
    app = make_headless_app();
    app->manage(std::make_shared<ClipboardCopyRegistry>());
    app->manage(std::make_shared<AutosaveRegistry>());
  }
  // One raw-byte call with the copy headers; header values as given (none for absent).
  Answer chunk(std::optional<std::string> id, std::optional<std::string> index, std::string body,
               std::optional<std::string> final = std::nullopt, std::optional<std::string> cancel = std::nullopt,
               bool raw = true) {
    AnswerSlot slot;
    Request req = make_request("clipboard_write_chunk", Json::object(), slot);
    // Without raw the request keeps the JSON arguments from make_request, which is how the refusal
    // of the wrong transport is reached.
    if (raw) req.body = Bytes{body};
    if (id) req.headers["x-tarnwick-copy-id"] = *id;
    if (index) req.headers["x-tarnwick-copy-index"] = *index;
    if (final) req.headers["x-tarnwick-copy-final"] = *final;
    if (cancel) req.headers["x-tarnwick-copy-cancel"] = *cancel;
    // The request is moved away here, so its answer can be had only from the slot, and wait()
    // blocks until it is there.
    EXPECT_TRUE(dispatch_command(*app, std::move(req)));
    return slot.wait();
  }
  // The fixed text for a success lets a comparison fail readably; reading an object as a string
  // would throw instead.
  std::string error(const Answer& a) { return a.is_error() ? a.json.get<std::string>() : "(no error)"; }
  std::vector<std::string> writes() { return headless_services(*app).clipboard.writes(); }

  std::unique_ptr<App> app;
};

TEST_F(ClipboardCopyTest, ChunksAssembleAndTheWholeIsWritten) {
  // Both lengths stay 0 until the copy is complete, however much has arrived.
  EXPECT_EQ(chunk("c", "0", "héllo ", "0").json.dump(), R"({"completed":false,"inputByteLength":0,"byteLength":0})");
  // A character split across chunks is checked as a whole.
  std::string text = "wörld";
  // The two bytes of ö sit at offsets 1 and 2, so this piece ends after the first of them and
  // would be refused if it were checked alone.
  EXPECT_FALSE(chunk("c", "1", text.substr(0, 2)).is_error());
  // A plus sign before the index is accepted. The 13 bytes are 7 for "héllo " and 6 for "wörld",
  // since é and ö take two each.
  EXPECT_EQ(chunk("c", "+2", text.substr(2), "1").json.dump(), R"({"completed":true,"inputByteLength":13,"byteLength":13})");
  EXPECT_EQ(writes(), (std::vector<std::string>{"héllo wörld"}));

  // Leading zeros are accepted, and one piece may both start and finish a copy.
  EXPECT_EQ(chunk("one", "000", "all at once", "1").json["completed"], true);
  EXPECT_EQ(chunk("", "0", "", "1").json.dump(), R"({"completed":true,"inputByteLength":0,"byteLength":0})");
  EXPECT_EQ(writes().back(), "");
}

TEST_F(ClipboardCopyTest, HeadersAndIndexesAreChecked) {
  EXPECT_EQ(error(chunk("c", "5", "x", "1")), "No active clipboard copy for this window.");
  EXPECT_EQ(error(chunk(std::nullopt, "0", "x")), "Missing clipboard request header 'x-tarnwick-copy-id'.");
  EXPECT_EQ(error(chunk("bad\x01", "0", "x")), "Invalid clipboard request header 'x-tarnwick-copy-id'.");
  EXPECT_EQ(error(chunk(std::string(129, 'a'), "0", "x")), "Clipboard request identifier is too long.");
  // The limit on the identifier is inclusive: 128 characters pass, 129 do not.
  EXPECT_FALSE(chunk(std::string(128, 'a'), "0", "x").is_error());
  EXPECT_EQ(error(chunk("c", std::nullopt, "x")), "Missing clipboard request header 'x-tarnwick-copy-index'.");
  // The index has to be digits with at most a plus in front. The last value is 2 to the power of
  // 64, one more than a 64-bit index can hold.
  for (const char* bad : {"", "+", "-", "-1", " 1", "1 ", "1x", "18446744073709551616"})
    EXPECT_EQ(error(chunk("c", std::string(bad), "x")), "Invalid clipboard chunk index.") << bad;
  // Header problems are reported before the transport.
  EXPECT_EQ(error(chunk("c", "x", "", std::nullopt, std::nullopt, false)), "Invalid clipboard chunk index.");
  EXPECT_EQ(error(chunk("c", "0", "", std::nullopt, std::nullopt, false)),
            "Clipboard chunks must use the raw-byte IPC transport.");
}

TEST_F(ClipboardCopyTest, RepeatsNewerCopiesAndCancels) {
  chunk("a", "0", "1");
  chunk("a", "1", "2");
  // After index 1 the copy expects 2, so a piece sent again is refused rather than appended twice.
  EXPECT_EQ(error(chunk("a", "1", "2")), "Expected clipboard chunk 2, received 1.");
  // Index 0 under another identifier takes the window over, and the next piece of the old copy is
  // told so.
  chunk("b", "0", "B");
  EXPECT_EQ(error(chunk("a", "2", "3")), "Clipboard copy was replaced by a newer request.");
  // A cancel of another id leaves the copy; "true" and "01" are no cancel.
  EXPECT_EQ(chunk("a", std::nullopt, "ignored", std::nullopt, "1").json["completed"], false);
  // As "true" is not recognised as a cancel, the call counts as an ordinary piece and fails for
  // its missing index.
  EXPECT_EQ(error(chunk("b", std::nullopt, "", std::nullopt, "true")),
            "Missing clipboard request header 'x-tarnwick-copy-index'.");
  // Two bytes, B and C: neither the cancel for a nor the failed call above disturbed copy b.
  EXPECT_EQ(chunk("b", "1", "C", "1").json["inputByteLength"], 2);
  chunk("c", "0", "x");
  // A cancel needs no index, and the copy it ends cannot be continued.
  chunk("c", std::nullopt, "", std::nullopt, "1");
  EXPECT_EQ(error(chunk("c", "1", "y")), "No active clipboard copy for this window.");
}

TEST_F(ClipboardCopyTest, SizeLimits) {
  auto& registry = *app->state<ClipboardCopyRegistry>();
  EXPECT_TRUE(registry.accept_chunk("main", "s", 0, std::string(kMaxClipboardChunkBytes, 'a'), false).ok());
  auto over = registry.accept_chunk("main", "s", 1, std::string(kMaxClipboardChunkBytes + 1, 'a'), false);
  EXPECT_EQ(over.error().message, "Clipboard copy chunk exceeds the 8 MiB limit.");
  // An oversized piece is refused without harm to the copy: index 1 is still the one expected, and
  // the loop below goes on from there.
  EXPECT_EQ(registry.next_chunk_index("main"), 1u);
  // With the piece from above, indexes 0 to 63 make 64 pieces of 8 MiB, exactly 512 MiB. That is
  // still admitted; a single byte more is not.
  for (uint64_t i = 1; i < 64; ++i)
    ASSERT_TRUE(registry.accept_chunk("main", "s", i, std::string(kMaxClipboardChunkBytes, 'a'), false).ok());
  auto too_much = registry.accept_chunk("main", "s", 64, "z", false);
  EXPECT_EQ(too_much.error().message, "Clipboard copy exceeds the 512 MiB limit.");
  // Going over the total limit drops the copy, unlike an oversized piece, so the next index finds
  // nothing to continue.
  EXPECT_EQ(registry.accept_chunk("main", "s", 65, "z", true).error().message, "No active clipboard copy for this window.");
}

TEST_F(ClipboardCopyTest, LineEndingOfTheWindowsDocumentAndFailures) {
  (*app->state<AutosaveRegistry>())
      .insert_entry("main", "/notes/a.txt", DocumentSource::kVellums, "auto", "id", 1, files::LineEnding::kCrlf,
                    files::TextEncoding::kUtf8);
  // The window's document uses CRLF, so the one line feed is written as two bytes: 3 bytes come in
  // and 4 go out.
  EXPECT_EQ(chunk("c", "0", "a\nb", "1").json.dump(), R"({"completed":true,"inputByteLength":3,"byteLength":4})");
  // Every line feed gains a CR, even one that already has it: the 4 bytes that come in are written
  // as 5.
  EXPECT_EQ(chunk("c", "0", "a\r\nb", "1").json["byteLength"], 5);
  EXPECT_EQ(writes().back(), "a\r\r\nb");

  EXPECT_EQ(error(chunk("c", "0", "\xff", "1")), "Clipboard copy contained invalid UTF-8 text.");
  // Makes the next clipboard write fail with this text, which has to reach the caller behind the
  // command's own words.
  headless_services(*app).clipboard.fail_next("no owner");
  EXPECT_EQ(error(chunk("c", "0", "x", "1")), "Failed to write to clipboard: no owner");
}

}  // namespace
}  // namespace tw
