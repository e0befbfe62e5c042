/*
 * Calls the Markdown preview commands by name and checks whole answers: bytes on success, a
 * message on failure. The fixture grants one document in a docs folder, and images are asked for
 * relative to it. Renders are tracked per window in MarkdownPreviewState, where begin hands out a
 * number and a shared cancel flag, and finish takes that number back. Several tests call begin
 * directly, to stand in for a render still running while a command arrives. The last test checks
 * open_checked_file alone, without the app.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "markdown/commands/preview_commands.h"
#include "markdown/local_files.h"
#include "markdown/preview_images.h"
#include "markdown/preview_state.h"
#include "support/command_app.h"

namespace tw::markdown {
namespace {

namespace fs = std::filesystem;
using testing::CommandAppTest;

class PreviewCommands : public CommandAppTest {
 protected:
  fs::path folder() const { return local_dir() / "docs"; }

  // Leaves the handle's own generation in place when generation is 0; another value replaces it,
  // which is how a test asks with an outdated grant.
  Answer asset(const std::string& resource, std::uint64_t generation = 0) {
    Json args = testing::document_handle(document);
    if (generation) args["documentGeneration"] = generation;
    args["resourcePath"] = resource;
    return call("read_markdown_preview_asset", args);
  }

  void SetUp() override {
    CommandAppTest::SetUp();
    write_file(folder() / "doc.md", "# doc");
    document = grant(folder() / "doc.md");
  }

  AuthorizedDocument document;
};

// The script goes together with its text, so x does not reach the output, while the heading
// carries its source line as data-line. Empty content is a success with no bytes, and a finished
// render leaves nothing registered for its window.
TEST_F(PreviewCommands, RendersToRawHtmlBytes) {
  Answer answer = call("render_markdown_preview", {{"content", "# Grüße\n\n<script>x</script>"}});
  ASSERT_EQ(answer.kind, Answer::Kind::Bytes) << answer.json.dump();
  EXPECT_EQ(answer.bytes, "<h1 data-line=\"1\">Grüße</h1>\n\n");
  Answer empty = call("render_markdown_preview", {{"content", ""}});
  ASSERT_EQ(empty.kind, Answer::Kind::Bytes);
  EXPECT_EQ(empty.bytes, "");
  EXPECT_FALSE(app->state<MarkdownPreviewState>()->running("main"));
}

TEST_F(PreviewCommands, ReadsTheTextFromRawBytesAsFromJson) {
  // Sends the text as the request's body, with an empty JSON object as arguments, so the command
  // has no content member to read it from.
  const auto raw = [&](std::string body) {
    AnswerSlot slot;
    Request req = make_request("render_markdown_preview", Json::object(), slot);
    req.body = Bytes{std::move(body)};
    EXPECT_TRUE(dispatch_command(*app, std::move(req)));
    return slot.wait();
  };
  for (const std::string text : {"# Grüße\n\n<script>x</script>", "", "a | b\n-|-\n1 | 2\n\n- [x] 😀\r\n"}) {
    Answer bytes = raw(text);
    Answer json = call("render_markdown_preview", {{"content", text}});
    ASSERT_EQ(bytes.kind, Answer::Kind::Bytes) << bytes.json.dump();
    EXPECT_EQ(bytes.bytes, json.bytes) << text;
  }
  // C3 opens a two-byte UTF-8 sequence, but the parenthesis after it is 28, outside the
  // continuation range 80 to BF.
  Answer malformed = raw("ok \xC3(");
  ASSERT_TRUE(malformed.is_error());
  EXPECT_EQ(malformed.json.get<std::string>(), "The Markdown preview's text is not valid UTF-8.");
  Answer large = raw(std::string(kMaxPreviewBytes + 1, 'a'));
  EXPECT_TRUE(large.is_error());
}

TEST_F(PreviewCommands, RefusesTooLargeContentAndCancelsThePreviousRender) {
  auto state = app->state<MarkdownPreviewState>();
  const auto running = state->begin("main");
  const auto other_window = state->begin("other");
  // Rendered in a third window so that it disturbs neither registered render: the cancellation
  // seen below can then come only from the refused call.
  Answer exact = call("render_markdown_preview", {{"content", std::string(kMaxPreviewBytes, 'a')}}, "third");
  EXPECT_EQ(exact.kind, Answer::Kind::Bytes);
  Answer answer = call("render_markdown_preview", {{"content", std::string(kMaxPreviewBytes + 1, 'a')}});
  EXPECT_EQ(answer.json, "Markdown preview is limited to 5 MB");
  // A refused request still supersedes its window's earlier render. The flag is shared, so this
  // copy of it can be read after the state has dropped the entry.
  EXPECT_TRUE(running.cancelled->load());
  EXPECT_FALSE(state->running("main"));
  EXPECT_FALSE(other_window.cancelled->load());
  EXPECT_TRUE(state->running("other"));
}

TEST_F(PreviewCommands, ANewerRenderCancelsTheWindowsPreviousOne) {
  auto state = app->state<MarkdownPreviewState>();
  const auto first = state->begin("main");
  const auto second = state->begin("main");
  EXPECT_TRUE(first.cancelled->load());
  EXPECT_FALSE(second.cancelled->load());
  (void)state->finish("main", first.number);  // the older render ends late: the newer stays registered
  EXPECT_TRUE(state->running("main"));
  // Cancelling answers null both with a render registered and, on the second call below, with none
  // left.
  EXPECT_TRUE(call("cancel_markdown_preview").json.is_null());
  EXPECT_TRUE(second.cancelled->load());
  EXPECT_FALSE(state->running("main"));
  EXPECT_TRUE(call("cancel_markdown_preview").json.is_null());

  // Through the commands: a long render, then a newer one of the same window.
  std::string large;
  while (large.size() < 4'000'000) large += "*a* `b` [c](d)\n\n";
  // The repeated piece is 16 bytes, so 250,000 of them make exactly 4,000,000 bytes: under the
  // size limit, yet long enough to be overtaken.
  AnswerSlot slow;
  ASSERT_TRUE(dispatch_command(*app, make_request("render_markdown_preview", {{"content", large}}, slow)));
  // Async commands start on the runtime: the newer request is sent once the long one has registered, or it
  // could register first and be the one cancelled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!state->running("main") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop above also ends at its deadline, so this tells a registered render from a timeout.
  ASSERT_TRUE(state->running("main"));
  Answer quick = call("render_markdown_preview", {{"content", "x"}});
  Answer cancelled = slow.wait();
  EXPECT_EQ(quick.bytes, "<p data-line=\"1\">x</p>\n");
  // Unless it had already passed its last test before the newer request came, it stopped.
  if (cancelled.is_error()) EXPECT_EQ(cancelled.json, "Cancelled");
  else EXPECT_TRUE(cancelled.bytes.starts_with("<p data-line=\"1\"><em>a</em>"));
  EXPECT_FALSE(state->running("main"));
}

TEST_F(PreviewCommands, ReadsOnlyRegularImagesInsideTheDocumentsFolder) {
  write_file(folder() / "img" / "a.png", "PNG-a");
  write_file(folder() / "a b.png", "space");
  write_file(folder() / "\xE4\xB8\xAD.png", "han");
  write_file(folder() / "%zz.png", "literal");
  write_file(folder() / "photo.PNG", "upper");
  write_file(folder() / "empty.png", "");
  write_file(local_dir() / "outside.png", "outside");
  fs::create_directories(folder() / "x.png");
  // Needed by the sub/../img/a.png case: the system cannot walk through a folder that does not
  // exist.
  fs::create_directories(folder() / "sub");
  fs::create_symlink(local_dir() / "outside.png", folder() / "link-out.png");
  fs::create_symlink(folder() / "img" / "a.png", folder() / "link-in.png");
  // Opening a pipe for reading normally blocks until a writer comes, so it has to be refused
  // rather than read.
  ASSERT_EQ(::mkfifo((folder() / "fifo.png").c_str(), 0600), 0);
  const std::string absolute = (folder() / "img" / "a.png").string();

  struct Case {
    std::string resource;
    std::string bytes_or_message;
    bool ok;
  };
  // Query and fragment are cut off first, so ?x counts as an empty path. Escapes are then decoded:
  // %20 finds a space, %zz stays literal because z is no hex digit, and %FF fails because that
  // byte is not UTF-8. The absolute path names a permitted image, so its form alone is refused.
  // Links are judged by where they lead: link-in.png is read and link-out.png is not. A lone .png
  // is a name without an extension, while photo. has an unsupported one.
  const Case cases[] = {
      {"img/a.png?v=2#top", "PNG-a", true},
      {"sub/../img/a.png", "PNG-a", true},
      {"a%20b.png", "space", true},
      {"%E4%B8%AD.png", "han", true},
      {"%zz.png", "literal", true},
      {"photo.PNG", "upper", true},
      {"empty.png", "", true},
      {"link-in.png", "PNG-a", true},
      {"%FF.png", "Markdown image path contains invalid percent encoding", false},
      {"", "Markdown image path must be relative to the document", false},
      {"?x", "Markdown image path must be relative to the document", false},
      {"C:\\pictures\\a.png", "Markdown image path must be relative to the document", false},
      {absolute, "Markdown image path must be relative to the document", false},
      {"../outside.png", "Markdown image escaped the document directory", false},
      {"link-out.png", "Markdown image escaped the document directory", false},
      {"photo.tiff", "Markdown preview only loads supported image files", false},
      {"photo.", "Markdown preview only loads supported image files", false},
      {"README", "Markdown image has no supported extension", false},
      {".png", "Markdown image has no supported extension", false},
      {"img/none.png", "Could not resolve Markdown image: No such file or directory", false},
      {"x.png", "Markdown image path is not a file", false},
      {"fifo.png", "Markdown image path is not a file", false},
  };
  for (const Case& c : cases) {
    Answer answer = asset(c.resource);
    if (c.ok) {
      ASSERT_EQ(answer.kind, Answer::Kind::Bytes) << c.resource << ": " << answer.json.dump();
      EXPECT_EQ(answer.bytes, c.bytes_or_message) << c.resource;
    } else {
      ASSERT_TRUE(answer.is_error()) << c.resource;
      EXPECT_EQ(answer.json, c.bytes_or_message) << c.resource;
    }
  }
  EXPECT_EQ(asset("img/a.png", document.generation + 1).json, "Document authorization is invalid or expired.");
}

TEST_F(PreviewCommands, ImagesAreLimitedTo25MB) {
  for (auto [name, size] : {std::pair{"exact.png", kMaxImageBytes}, std::pair{"over.png", kMaxImageBytes + 1}}) {
    // resize_file needs an existing file, and it sets the length without the test having to write
    // 25 MB.
    write_file(folder() / name, "");
    fs::resize_file(folder() / name, size);
  }
  Answer exact = asset("exact.png");
  ASSERT_EQ(exact.kind, Answer::Kind::Bytes);
  EXPECT_EQ(exact.bytes.size(), kMaxImageBytes);
  EXPECT_EQ(asset("over.png").json, "Markdown images are limited to 25 MB");
}

TEST(OpenCheckedFile, RefusesLinksAndReplacedFiles) {
  testing::TempDir tmp;
  const fs::path path = tmp.path() / "a.png";
  std::ofstream(path) << "a";
  struct stat checked {};
  ASSERT_EQ(::lstat(path.c_str(), &checked), 0);
  EXPECT_TRUE(open_checked_file(path, checked).ok());

  std::ofstream(tmp.path() / "b.png") << "b";
  // Both files exist at once before the rename, so they are sure to differ in inode. Deleting and
  // recreating a.png could have given the new file the old number.
  fs::rename(tmp.path() / "b.png", path);  // replaced after the check
  EXPECT_EQ(open_checked_file(path, checked).error().message,
            "Failed to open authorized document: the file changed before it could be opened");

  fs::remove(path);
  fs::create_symlink(tmp.path() / "target.png", path);
  std::ofstream(tmp.path() / "target.png") << "t";
  // stat follows the link, so checked describes target.png itself. The identity would match after
  // opening, and the refusal has to come from the path being a link.
  ASSERT_EQ(::stat(path.c_str(), &checked), 0);  // the link's target passed the check
  EXPECT_TRUE(open_checked_file(path, checked).error().message.starts_with("Failed to open authorized document: "));
}

}  // namespace
}  // namespace tw::markdown
