/*
 * Runs the `open_markdown_link` command against real files in a temporary profile, with a
 * recording opener and a scripted confirmation dialog in place of the desktop ones. A link is
 * either an address or a path relative to an authorised document; it is checked, shown in a
 * question and, after a yes, opened or revealed. Files are checked once more after the answer, so
 * the dialog can change the disk while the question is open. The opener's entries begin with
 * `url:`, `path:` or `reveal:`, which tells the tests what was done with the destination.
 */
#include "markdown/commands/markdown_link_commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/headless/headless.h"
#include "support/command_app.h"

namespace tw::markdown {
namespace {

namespace fs = std::filesystem;

// Answers every question with `accept`, after running `while_open` as if the user took a while.
class AnsweringMessages : public MessageDialogs {
 public:
  // The question is recorded before `while_open` runs, so it shows what the user was asked before
  // the files changed. Changes made by `while_open` fall between the command's first look at the
  // file and its second.
  bool confirm(const ConfirmOptions& options) override {
    asked.push_back(options);
    if (while_open) while_open();
    return accept;
  }
  bool accept = true;
  std::function<void()> while_open;
  std::vector<ConfirmOptions> asked;
};

class OpenMarkdownLink : public testing::CommandAppTest {
 protected:
  // The base class must be set up first, because `services` is then pointed at this fixture's own
  // opener and dialog. `doc.md` is written before access to it is granted, and the later relative
  // links start from its folder.
  void SetUp() override {
    CommandAppTest::SetUp();
    services.opener = &opener;
    services.messages = &messages;
    write_file(folder() / "doc.md", "# doc");
    document = grant(folder() / "doc.md");
  }

  fs::path folder() const { return local_dir() / "docs"; }

  // Without a document the arguments hold `href` alone, which is enough for an address; a relative
  // path needs the document's handle.
  Answer open(const std::string& href, bool with_document = true) {
    Json args = with_document ? testing::document_handle(document) : Json::object();
    args["href"] = href;
    return call("open_markdown_link", args);
  }

  HeadlessServices::RecordingOpener opener;
  AnsweringMessages messages;
  AuthorizedDocument document;
};

// The question and the opener must show the same serialised URL, so the user agrees to exactly
// what is opened. A `//` link gets `https:`. Mail links lose their attachment parameters whatever
// the case or percent-encoding of the key (`%61ttach` reads as `attach`), while `subject` and
// `body` stay. If no parameter is left, the `?` goes too.
TEST_F(OpenMarkdownLink, AsksThenOpensTheSerialisedUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com", "https://example.com/"},
      {"  //example.com/a ", "https://example.com/a"},
      {"HTTP://EXAMPLE.COM/A", "http://example.com/A"},
      {"https://BÜCHER.example/x", "https://xn--bcher-kva.example/x"},
      {"ftp://files.example/a b", "ftp://files.example/a%20b"},
      {"https://example.com/\u00A0\u200B", "https://example.com/%C2%A0%E2%80%8B"},
      {"tel:+1-555", "tel:+1-555"},
      {"mailto:a@b.c?subject=x&attach=/etc/passwd&ATTACHMENT=y&%61ttach=z&body=b", "mailto:a@b.c?subject=x&body=b"},
      {"mailto:a@b.c?attach=%2Fetc%2Fpasswd", "mailto:a@b.c"},
  };
  for (const auto& [href, url] : cases) {
    Answer answer = open(href, false);
    ASSERT_FALSE(answer.is_error()) << href << ": " << answer.json.dump();
    EXPECT_TRUE(answer.json.is_null());
    ASSERT_FALSE(opener.opened().empty()) << href;
    EXPECT_EQ(opener.opened().back(), "url:" + url);
    EXPECT_EQ(messages.asked.back().message, "Open this destination outside Tarnwick?\n\n" + url);
  }
  const ConfirmOptions& shown = messages.asked.back();
  EXPECT_EQ(shown.title, "Open Markdown link");
  EXPECT_EQ(shown.owner_window, "main");
  EXPECT_EQ(shown.accept_label, "Open");
  EXPECT_EQ(shown.cancel_label, "Cancel");

  // Declining is not an error: the answer is null, as after opening, and only the unchanged count
  // shows that nothing was opened.
  messages.accept = false;
  const auto before = opener.opened().size();
  EXPECT_TRUE(open("https://example.com").json.is_null());
  EXPECT_EQ(opener.opened().size(), before);
}

TEST_F(OpenMarkdownLink, RefusesUnsafeOrUnsupportedLinksWithoutAsking) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Markdown link is empty or too long."},
      {"https://a/" + std::string(8183, 'x'), "Markdown link is empty or too long."},
      {"https://a/\u202Etxt.exe", "Markdown link contains unsafe display characters."},
      {"https://a/\n", "Markdown link contains unsafe display characters."},
      {"https://a/\x7F", "Markdown link contains unsafe display characters."},
      {"https://a/\u2066", "Markdown link contains unsafe display characters."},
      {"javascript:alert(1)", "This Markdown link type is not supported."},
      {"file:///C:/x.txt", "This Markdown link type is not supported."},
      {"data:text/plain,x", "This Markdown link type is not supported."},
      {"C:\\x.txt", "This Markdown link type is not supported."},
      {"http://", "Markdown link URL is invalid."},
      {"https://exa mple.com/", "Markdown link URL is invalid."},
      {"https://\u202E.com", "Markdown link contains unsafe display characters."},
      {"notes.md", "Save the Markdown file before opening a relative link."},
  };
  for (const auto& [href, message] : cases) {
    Answer answer = open(href, false);
    ASSERT_TRUE(answer.is_error()) << href;
    EXPECT_EQ(answer.json, message) << href;
  }
  EXPECT_TRUE(messages.asked.empty());
  EXPECT_TRUE(opener.opened().empty());
  // This one succeeds and opens something, so it has to come after the checks that both records
  // are empty.
  EXPECT_FALSE(open("https://a/" + std::string(8182, 'x')).is_error());  // exactly 8,192 bytes
  // An id without its generation counts as no authorisation at all, while a full pair with the
  // wrong generation is reported as expired.
  EXPECT_EQ(call("open_markdown_link", {{"href", "x.md"}, {"documentId", document.document_id}}).json,
            "Markdown document authorization is missing.");
  EXPECT_EQ(call("open_markdown_link", {{"href", "x.md"}, {"documentId", document.document_id},
                                        {"documentGeneration", document.generation + 1}}).json,
            "Document authorization is invalid or expired.");
}

// Query and fragment are cut before the file is looked up, so `other.md#section` reaches
// `other.md`. A backslash, plain or as `%5C`, separates folders. A link may climb out of the
// document's folder with `..`, but an absolute path is refused even when it names the very file
// that opened before.
TEST_F(OpenMarkdownLink, OpensOnlyRegularFilesThatRelativeLinksReach) {
  write_file(folder() / "other.md", "o");
  write_file(folder() / "sub" / "file.md", "f");
  write_file(local_dir() / "elsewhere" / "file.txt", "e");
  fs::create_directories(folder() / "images");
  // The link points to a regular file that opens under its own name, so the refusal can come only
  // from examining the link itself without following it.
  fs::create_symlink(folder() / "other.md", folder() / "link.md");
  // Opening a FIFO for reading can block until a writer appears, so its type has to be tested
  // before any content is read.
  ASSERT_EQ(::mkfifo((folder() / "pipe.md").c_str(), 0600), 0);
  const std::string absolute = (folder() / "other.md").string();

  const std::pair<std::string, std::string> opened[] = {
      {"other.md#section", folder() / "other.md"},
      {" other.md?x=1", folder() / "other.md"},
      {"sub%5Cfile.md", folder() / "sub" / "file.md"},
      {"sub\\file.md", folder() / "sub" / "file.md"},
      {"../elsewhere/file.txt", local_dir() / "elsewhere" / "file.txt"},
  };
  for (const auto& [href, path] : opened) {
    Answer answer = open(href);
    ASSERT_FALSE(answer.is_error()) << href << ": " << answer.json.dump();
    EXPECT_EQ(opener.opened().back(), "path:" + path);
    EXPECT_EQ(messages.asked.back().message, "Open this destination outside Tarnwick?\n\n" + path);
  }
  // Decoding comes before the last checks: `%FF` is not valid UTF-8, and `%E2%80%AE` turns into
  // the U+202E override, which is refused just as when written directly. `?only` has nothing left
  // once the query is cut.
  const std::pair<std::string, std::string> refused[] = {
      {"missing.md", "Cannot inspect linked file: No such file or directory"},
      {"images/", "Markdown links may open only regular, non-symlink files."},
      {"link.md", "Markdown links may open only regular, non-symlink files."},
      {"pipe.md", "Markdown links may open only regular, non-symlink files."},
      {absolute, "Markdown file links must be relative to the current document."},
      {"\\docs\\a.md", "Markdown file links must be relative to the current document."},
      {"%FF.md", "The relative Markdown link has invalid encoding."},
      {"%E2%80%AEdm.exe", "Markdown link contains unsafe display characters."},
      {"?only", "The relative Markdown link is empty."},
  };
  // The successful links above have already asked questions, so the refusals are checked by an
  // unchanged count, not by an empty record.
  const auto asked = messages.asked.size();
  for (const auto& [href, message] : refused) EXPECT_EQ(open(href).json, message) << href;
  EXPECT_EQ(messages.asked.size(), asked);
}

// Each of the four files is recognised by a different sign: a `#!` line, the ELF header, a
// `[Desktop Entry]` group below a comment, and the `.py` name, as `script.py` has no interpreter
// line.
TEST_F(OpenMarkdownLink, RevealsProgramsScriptsAndDesktopEntriesInsteadOfOpeningThem) {
  write_file(folder() / "run.sh", "#!/bin/sh\necho hi\n");
  // The literal is split after `\x7F` because a hex escape takes all hex digits that follow, and
  // the `E` of `ELF` would be read as one of them. The length 7 covers the four magic bytes and
  // the three after them.
  write_file(folder() / "tool", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(64, '\0'));
  write_file(folder() / "app.desktop", "# entry\n[Desktop Entry]\nExec=x\n");
  write_file(folder() / "script.py", "print(1)\n");
  write_file(folder() / "notes.txt", "plain text\n");
  fs::permissions(folder() / "notes.txt", fs::perms::owner_exec, fs::perm_options::add);

  for (const char* name : {"run.sh", "tool", "app.desktop", "script.py"}) {
    Answer answer = open(name);
    ASSERT_FALSE(answer.is_error()) << name << ": " << answer.json.dump();
    EXPECT_EQ(opener.opened().back(), "reveal:" + (folder() / name).string()) << name;
    // The button label tells the user before the answer that the file will be shown in its folder,
    // not opened.
    EXPECT_EQ(messages.asked.back().accept_label, "Show in Folder");
    EXPECT_TRUE(messages.asked.back().message.ends_with("\n\n" + (folder() / name).string()));
  }
  // The execute bit alone does not make a program.
  ASSERT_FALSE(open("notes.txt").is_error());
  EXPECT_EQ(opener.opened().back(), "path:" + (folder() / "notes.txt").string());

  // A file that became a script while the question was open is still only revealed.
  messages.while_open = [this] { write_file(folder() / "notes.txt", "#!/bin/sh\n"); };
  ASSERT_FALSE(open("notes.txt").is_error());
  EXPECT_EQ(opener.opened().back(), "reveal:" + (folder() / "notes.txt").string());
}

// A vanished file gives a "revalidate" error, unlike the "inspect" error for one missing from the
// start. The second file is replaced by a symlink to a regular file, so a check that followed
// links would find nothing wrong; the later look must apply the same no-symlink rule.
TEST_F(OpenMarkdownLink, LooksAtTheFileAgainAfterTheAnswer) {
  write_file(folder() / "gone.md", "g");
  write_file(folder() / "swapped.md", "s");
  write_file(local_dir() / "target.md", "t");
  messages.while_open = [this] { fs::remove(folder() / "gone.md"); };
  EXPECT_EQ(open("gone.md").json, "Cannot revalidate linked file: No such file or directory");
  messages.while_open = [this] {
    fs::remove(folder() / "swapped.md");
    fs::create_symlink(local_dir() / "target.md", folder() / "swapped.md");
  };
  EXPECT_EQ(open("swapped.md").json, "The linked file changed before it could be opened.");
  EXPECT_TRUE(opener.opened().empty());
}

}  // namespace
}  // namespace tw::markdown
