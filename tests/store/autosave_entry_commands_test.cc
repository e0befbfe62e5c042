/*
 * Runs the commands that open and adjust a window's autosave entry and compares their answers with
 * what the registry then holds. Activating a document takes a document id and a grant generation,
 * while activating untitled text takes its format from the page. Both leave an entry against which
 * later edits are counted by generation, so several checks ask whether edit_generation survived or
 * went back to 0. The fixture supplies the application, the grants and the shorthand for the
 * calls, and is built afresh for each test.
 */
#include <gtest/gtest.h>

#include "store/autosave_fixture.h"

namespace tw {
namespace {

using files::LineEnding;
using files::TextEncoding;
using testing::AutosaveTest;

class AutosaveEntryCommandsTest : public AutosaveTest {};

TEST_F(AutosaveEntryCommandsTest, ActivationFormatComesFromTheLastReadElseTheSettings) {
  // The rows share one storage, so each writes both settings, nullopt included, before it
  // activates; otherwise a row could see the values of the row before. An unknown spelling is no
  // error here: "CRLF", "crlf " with its trailing space and "auto" fall back to lf and utf-8.
  struct Case {
    std::optional<std::pair<LineEnding, TextEncoding>> read;  // what the grant's last read recorded
    std::optional<std::string> eol_setting, encoding_setting;
    const char* eol;
    const char* encoding;
  };
  const Case cases[] = {
      {std::pair(LineEnding::kCrlf, TextEncoding::kUtf16Le), "lf", "utf-8", "crlf", "utf-16le"},
      {std::pair(LineEnding::kLf, TextEncoding::kWindows1252), "crlf", "utf-8", "lf", "windows-1252"},
      {std::nullopt, std::nullopt, std::nullopt, "lf", "utf-8"},
      {std::nullopt, "crlf", "utf-8-bom", "crlf", "utf-8-bom"},
      {std::nullopt, "CRLF", "UTF-8", "lf", "utf-8"},
      {std::nullopt, "crlf ", "auto", "lf", "utf-8"},
      {std::nullopt, "lf", "utf-16be", "lf", "utf-16be"},
      {std::nullopt, "crlf", "windows-1252", "crlf", "windows-1252"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The trace takes n before the file name below increments it, so trace 0 belongs to doc0.txt.
    SCOPED_TRACE(n);
    ASSERT_TRUE(persist_app_setting(*storage, "default_line_ending", c.eol_setting).ok());
    ASSERT_TRUE(persist_app_setting(*storage, "default_encoding", c.encoding_setting).ok());
    auto doc = vellum("doc" + std::to_string(n++) + ".txt");
    if (c.read) documents().record_read_format("main", doc.document_id, doc.generation, c.read->first, c.read->second);
    auto answer = call("autosave_activate_document", {{"documentId", doc.document_id},
                                                      {"documentGeneration", doc.generation},
                                                      {"languageHint", "auto"}});
    ASSERT_FALSE(answer.is_error()) << answer.json;
    // Comparing the whole dump also catches a field too many in the answer.
    EXPECT_EQ(answer.json.dump(), Json({{"eol", c.eol}, {"encoding", c.encoding}}).dump());
    EXPECT_EQ(files::line_ending_name(entry().line_ending), c.eol);
    EXPECT_EQ(files::encoding_name(entry().encoding), c.encoding);
  }
}

TEST_F(AutosaveEntryCommandsTest, ActivatingADocumentChecksItsGrantAndReplacesTheEntry) {
  auto doc = vellum("a.md");
  // The grant just issued does not have generation 2, so a known id alone is not enough to
  // activate.
  auto refused = call("autosave_activate_document",
                      {{"documentId", doc.document_id}, {"documentGeneration", 2}, {"languageHint", "auto"}});
  EXPECT_EQ(refused.json, "Document authorization is invalid or expired.");
  EXPECT_FALSE(has_entry());

  open_and_edit(doc, 4);
  auto other = vellum("b.md");
  // Zero skips the change report, so an edit_generation of 4 below could only be left over from
  // a.md.
  open_and_edit(other, 0);
  AutosaveEntry e = entry();
  EXPECT_EQ(e.document_id, other.document_id);
  EXPECT_EQ(e.document_path, other.canonical_path);
  EXPECT_EQ(e.edit_generation, 0u);
}

TEST_F(AutosaveEntryCommandsTest, UntitledActivation) {
  // Unlike a stored setting, a format sent by the page is refused when its spelling is unknown,
  // and the refusal leaves no entry behind.
  EXPECT_EQ(call("autosave_activate_untitled", {{"languageHint", "auto"}, {"eol", "lf"}, {"encoding", "auto"}}).json,
            "Unsupported character encoding: auto");
  EXPECT_EQ(call("autosave_activate_untitled", {{"languageHint", "auto"}, {"eol", "LF"}, {"encoding", "utf-8"}}).json,
            "Unsupported line ending: LF");
  EXPECT_FALSE(has_entry());

  // Untitled text already there keeps its edits and takes the format and hint in force now.
  open_untitled();
  edit(3);
  ASSERT_FALSE(call("autosave_activate_untitled", {{"languageHint", "rust"}, {"eol", "crlf"}, {"encoding", "utf-16be"}})
                   .is_error());
  AutosaveEntry e = entry();
  EXPECT_EQ(e.edit_generation, 3u);
  EXPECT_EQ(e.line_ending, LineEnding::kCrlf);
  EXPECT_EQ(e.encoding, TextEncoding::kUtf16Be);
  EXPECT_EQ(e.language_hint, "rust");

  // A vellum's entry stays as it was.
  auto doc = vellum("a.md");
  open_and_edit(doc, 2);
  open_untitled();
  EXPECT_EQ(entry().document_id, doc.document_id);
  EXPECT_EQ(entry().edit_generation, 2u);

  // ...unless its grant is gone (the vellum was deleted): new text must not land in the deleted file.
  documents().revoke("main", doc.document_id);
  open_untitled();
  EXPECT_FALSE(entry().document_path);
  EXPECT_EQ(entry().edit_generation, 0u);

  // A local document's entry is replaced.
  std::ofstream(tmp.path() / "local.txt") << "x";
  auto local = issue_document_grant(documents(), "main", tmp.path() / "local.txt", DocumentSource::kLocal,
                                    permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(local.ok());
  open_and_edit(*local, 5);
  EXPECT_EQ(entry().source, DocumentSource::kLocal);
  open_untitled();
  // Untitled text carries the source kVellums although it has no file yet.
  EXPECT_EQ(entry().source, DocumentSource::kVellums);
  EXPECT_FALSE(entry().document_path);
}

TEST_F(AutosaveEntryCommandsTest, LineEndingChangeCountsAsAnEditOnlyWhenItChanges) {
  EXPECT_FALSE(call("autosave_set_eol", {{"eol", "crlf"}, {"generation", 1}}).is_error()) << "no entry: no effect";
  open_untitled();
  EXPECT_EQ(call("autosave_set_eol", {{"eol", "cr"}, {"generation", 1}}).json, "Unsupported line ending: cr");
  // The entry is already lf, so generation 4 is not taken over. The same generation does count in
  // the next call, where crlf really changes the format.
  ASSERT_FALSE(call("autosave_set_eol", {{"eol", "lf"}, {"generation", 4}}).is_error());
  EXPECT_EQ(entry().edit_generation, 0u);
  EXPECT_FALSE(entry().last_change_at);
  ASSERT_FALSE(call("autosave_set_eol", {{"eol", "crlf"}, {"generation", 4}}).is_error());
  EXPECT_EQ(entry().edit_generation, 4u);
  EXPECT_EQ(entry().line_ending, LineEnding::kCrlf);
  EXPECT_TRUE(entry().last_change_at);

  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  ASSERT_FALSE(call("autosave_set_language_hint", {{"languageHint", "csv"}}).is_error());
  EXPECT_TRUE(entry().csv_mode);
  EXPECT_EQ(entry().language_hint, "csv");
}

}  // namespace
}  // namespace tw
