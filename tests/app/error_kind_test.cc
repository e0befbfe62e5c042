// An error's kind travels with its message from the failing step through the command's answer, so the
// caller can act on the kind while the user still reads the same words.
#include <gtest/gtest.h>

#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class ErrorKindTest : public testing::CommandAppTest {};

TEST_F(ErrorKindTest, CommandAnswersCarryTheKindBesideTheUnchangedMessage) {
  auto gone = write_file(notes_dir() / "gone.txt", "v");
  auto document = grant(gone);
  ASSERT_TRUE(track_file_if_absent(storage(), gone, false).ok());
  ASSERT_FALSE(call("set_last_active_document", testing::document_handle(document)).is_error());
  // The file goes only after its document was granted, tracked and made the last active one, so
  // the command meets a handle whose file has vanished, not an unknown document.
  fs::remove(gone);

  // Both searches share everything but the pattern and the regex flag, so the kind of error can
  // depend only on those.
  auto find = [](const std::string& search, bool regex) {
    return Json{{"text", "abc"},         {"search", search},   {"caseSensitive", false}, {"wholeWord", false},
                {"useRegex", regex},     {"selectionFrom", 0}, {"selectionTo", 0},       {"requestId", 1}};
  };
  Json fractional = testing::document_handle(document);
  // 3.0 is stored as a floating-point number. Though its value is whole, it is refused where an
  // integer is due, and the message names the key.
  fractional["documentGeneration"] = 3.0;
  fractional["content"] = "x";

  struct Case {
    const char* name;
    std::string command;
    Json args;
    ErrorKind kind;
    // Only the beginning is compared, because the rest may be detail from below, such as the
    // reason a regex does not compile.
    std::string message_start;
  };
  const Case cases[] = {
      {"file deleted behind the handle", "get_last_active_document", Json::object(), ErrorKind::kNotFound,
       "Cannot inspect document: No such file or directory"},
      {"integer written with a fraction", "write_file_content", fractional, ErrorKind::kInvalidArgument,
       "Invalid arguments for command write_file_content: key documentGeneration: "},
      {"regex that does not compile", "editor_find_scan", find("(", true), ErrorKind::kInvalidPattern,
       "Invalid regex: "},
      {"empty search", "editor_find_scan", find("", false), ErrorKind::kGeneral, "Empty search string"},
  };
  for (const Case& c : cases) {
    Answer answer = call(c.command, c.args);
    ASSERT_TRUE(answer.is_error()) << c.name;
    ASSERT_TRUE(answer.json.is_string()) << c.name << ": the value stays the plain message";
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(answer.json.get<std::string>().rfind(c.message_start, 0), 0u) << c.name << ": " << answer.json;
    // Compared by name, so that a failure prints a word for each kind.
    EXPECT_EQ(error_kind_name(answer.error_kind), error_kind_name(c.kind)) << c.name;
  }
}

}  // namespace
}  // namespace tw
