/*
 * Runs the two naming commands through the dispatcher of a headless app, as JSON in and JSON out,
 * and the file reader behind them directly. One command names a text handed over in the call, the
 * other a file known by a document handle. For the second, the fixture sets up a database with a
 * notes folder and a registry of grants; a test writes a file, obtains a grant for it and calls
 * the command with the grant's id and generation. Refusals are compared by their exact message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "langnaming/commands.h"
#include "platform/headless/headless.h"
#include "store/document_registry.h"
#include "store/storage.h"
#include "support/temp_dir.h"

namespace tw::langnaming {
namespace {

namespace fs = std::filesystem;

// The type name WeatherApp supplies the stem "weather-app" that the tests expect, so renaming the
// struct changes the expected file names.
const std::string kSwiftApp =
    "import SwiftUI\n\n@main\nstruct WeatherApp: App {\n    var body: some Scene {\n"
    "        WindowGroup { ContentView() }\n    }\n}\n";
// The fallback name has digit and letter groups that vary, so its shape is checked instead of its
// text. std::regex_match has to cover the whole string, which includes the .txt ending.
const std::regex kDefaultStemTxt(R"(vellum-\d\d-[a-z]{3}-\d{4}-\d{4}\.txt)");
// A wrong generation, another window and an unknown id share this one message, so the answer does
// not tell which of them was the reason.
constexpr char kExpired[] = "Document authorization is invalid or expired.";

TEST(SuggestVellumNameCommand, AnswersFileNameAndLanguageThroughTheDispatcher) {
  auto app = make_headless_app();
  CallResult swift = call_command(*app, "suggest_vellum_name", {{"content", kSwiftApp}, {"languageHint", "swift"}});
  ASSERT_TRUE(swift.handled);
  EXPECT_EQ(swift.answer.json, (Json{{"filename", "weather-app.swift"}, {"detectedLanguage", "swift"}}));

  CallResult empty = call_command(*app, "suggest_vellum_name", {{"content", ""}, {"languageHint", "auto"}});
  ASSERT_FALSE(empty.answer.is_error());
  EXPECT_TRUE(std::regex_match(empty.answer.json["filename"].get<std::string>(), kDefaultStemTxt));
  EXPECT_EQ(empty.answer.json["detectedLanguage"], "text");

  // An explicit hint outweighs the content: the text is Swift, but both the reported language and
  // the extension follow "python".
  CallResult python = call_command(*app, "suggest_vellum_name", {{"content", kSwiftApp}, {"languageHint", "python"}});
  EXPECT_EQ(python.answer.json["detectedLanguage"], "python");
  EXPECT_TRUE(python.answer.json["filename"].get<std::string>().ends_with(".py"));

  // One call lacks an argument and the other has a number where text belongs. Both come back as an
  // error answer that names the command, not as an exception.
  for (const Json& args : {Json{{"content", "x"}}, Json{{"content", 1}, {"languageHint", "auto"}}}) {
    CallResult bad = call_command(*app, "suggest_vellum_name", args);
    ASSERT_TRUE(bad.answer.is_error()) << args.dump();
    const std::string message = bad.answer.json.get<std::string>();
    EXPECT_NE(message.find("suggest_vellum_name"), std::string::npos) << message;
  }
}

// Gives each test its own folder, database, registry and app. `tmp` is declared first and so
// destroyed last, after the members that point into its folder.
class SuggestNameForFileCommand : public ::testing::Test {
 protected:
  // The order matters: the schema must exist before the notes folder can be saved as a setting,
  // and the app gets the storage and the registry once both are ready. gtest skips the test body
  // when an assertion fails fatally here.
  void SetUp() override {
    storage = std::make_shared<AppStorage>(AppStorage{tmp.path() / kDatabaseFileName});
    auto conn = open_connection(storage->database_path);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    ASSERT_TRUE(apply_schema(*conn).ok());
    notes = tmp.path() / "notes";
    fs::create_directories(notes);
    ASSERT_TRUE(persist_app_setting(*storage, "notes_root", notes.string()).ok());
    app->manage(storage);
    app->manage(registry);
  }

  // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of its
  // statement, so the file is complete on disk before the path is returned.
  fs::path write(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The permissions follow from the source, as chosen by permissions_for_source. The default
  // window is the same as in suggest(), so a test that names no window holds the grant it uses.
  AuthorizedDocument grant(const fs::path& path, DocumentSource source, const std::string& window = "main") {
    auto granted = issue_document_grant(*registry, window, path, source, permissions_for_source(source));
    EXPECT_TRUE(granted.ok()) << granted.error().message;
    return *granted;
  }

  // The generation is passed apart from the document so that a test can send one that does not
  // match, such as generation + 1.
  CallResult suggest(const AuthorizedDocument& doc, std::uint64_t generation, const std::string& window = "main") {
    return call_command(*app, "suggest_name_for_file",
                        {{"documentId", doc.document_id}, {"documentGeneration", generation}}, window);
  }

  testing::TempDir tmp;
  fs::path notes;
  std::unique_ptr<App> app = make_headless_app();
  std::shared_ptr<AppStorage> storage;
  std::shared_ptr<DocumentRegistry> registry = std::make_shared<DocumentRegistry>();
};

// A file from the notes folder and a local one outside it are both named. The answer is a bare
// string here, not an object with a language, and an empty file falls back to the default name.
TEST_F(SuggestNameForFileCommand, NamesTheFileFromItsContent) {
  const AuthorizedDocument vellum = grant(write(notes / "untitled.txt", kSwiftApp), DocumentSource::kVellums);
  CallResult r = suggest(vellum, vellum.generation);
  ASSERT_TRUE(r.handled);
  EXPECT_EQ(r.answer.json, "weather-app.swift");

  const AuthorizedDocument local = grant(write(tmp.path() / "elsewhere" / "a.txt", ""), DocumentSource::kLocal);
  CallResult empty = suggest(local, local.generation);
  ASSERT_FALSE(empty.answer.is_error()) << empty.answer.json.dump();
  EXPECT_TRUE(std::regex_match(empty.answer.json.get<std::string>(), kDefaultStemTxt));
}

TEST_F(SuggestNameForFileCommand, RefusesHandlesTheWindowDoesNotHold) {
  const AuthorizedDocument vellum = grant(write(notes / "a.swift", kSwiftApp), DocumentSource::kVellums);
  EXPECT_EQ(suggest(vellum, vellum.generation + 1).answer.json, kExpired);
  EXPECT_EQ(suggest(vellum, vellum.generation, "other").answer.json, kExpired);
  EXPECT_EQ(call_command(*app, "suggest_name_for_file", {{"documentId", "nope"}, {"documentGeneration", 1}})
                .answer.json,
            kExpired);
  // A missing argument is told apart from a handle that is not held: the message names the field
  // and is not the one about authorization.
  CallResult missing = call_command(*app, "suggest_name_for_file", {{"documentId", vellum.document_id}});
  ASSERT_TRUE(missing.answer.is_error());
  EXPECT_NE(missing.answer.json.get<std::string>().find("documentGeneration"), std::string::npos);
}

// The notes folder changes after the grant was issued, while the file and the handle stay as they
// were. The refusal shows that the command checks against the folder set at the time of the call.
TEST_F(SuggestNameForFileCommand, AVellumOutsideTheNotesFolderInForceIsRefused) {
  const AuthorizedDocument vellum = grant(write(notes / "a.swift", kSwiftApp), DocumentSource::kVellums);
  const fs::path other = tmp.path() / "other-notes";
  fs::create_directories(other);
  ASSERT_TRUE(persist_app_setting(*storage, "notes_root", other.string()).ok());
  EXPECT_EQ(suggest(vellum, vellum.generation).answer.json, "Managed document escaped the authorized notes root.");
}

// The limit counts bytes, not characters. After 8,191 letters one byte of the three-byte sign
// still fits, and this lone byte becomes U+FFFD, itself three bytes long, so the result has 8,194
// bytes and is longer than what was read.
TEST(ReadNamingText, ReadsTheFirst8192BytesAndReplacesACutCharacter) {
  testing::TempDir tmp;
  const fs::path path = tmp.path() / "long.txt";
  std::string text(8'191, 'a');
  text += "\xE2\x82\xAC";  // bytes 8,191 to 8,193
  text += std::string(100, 'z');
  std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(read_naming_text(path), std::string(8'191, 'a') + "\xEF\xBF\xBD");

  const fs::path invalid = tmp.path() / "invalid.txt";
  std::ofstream(invalid, std::ios::binary) << "a\xFF" "b\xE2\x82" "c";
  // The two bytes E2 82 are the start of one unfinished character and yield one replacement, not
  // two; the c after them is kept.
  EXPECT_EQ(read_naming_text(invalid), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
}

// A pipe, a folder and a missing path give the same empty text as an empty file, so the caller has
// no error to handle.
TEST(ReadNamingText, NeverBlocksOnAFifoAndReadsNothingFromWhatIsNotARegularFile) {
  testing::TempDir tmp;
  const fs::path fifo = tmp.path() / "swapped.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_naming_text(fifo), "");  // a blocking open would wait here for a writer forever
  EXPECT_EQ(read_naming_text(tmp.path()), "");
  EXPECT_EQ(read_naming_text(tmp.path() / "missing.txt"), "");
}

}  // namespace
}  // namespace tw::langnaming
