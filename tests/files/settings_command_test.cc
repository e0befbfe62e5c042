/*
 * Checks the rules of the settings commands by calling them as requests and reading the stored
 * values back. Writes go through set(), which folds success and refusal into one Json value, and
 * reads go through stored(), so a test can show that a refusal left the old value alone.
 * ReadingSettings also writes with persist_app_setting, past the command's checks, to reach states
 * the command refuses to make: a cleared notes_root and a key outside the catalogue.
 */
#include <gtest/gtest.h>

#include "support/command_app.h"

namespace tw::files {
namespace {

using testing::CommandAppTest;

class SettingsCommandTest : public CommandAppTest {
 protected:
  // Returns "ok" for success and the error's JSON otherwise, so one comparison covers both the
  // outcome and the exact message.
  Json set(const std::string& key, Json value) {
    Answer answer = call("set_app_setting", Json{{"key", key}, {"value", std::move(value)}});
    return answer.is_error() ? answer.json : Json("ok");
  }
  // Does not look at is_error(): an error would come back as its message, while an absent key
  // reads as null.
  Json stored(const std::string& key) { return call("get_app_setting", Json{{"key", key}}).json; }
};

// The rows share one store and run in order, so a refusal is measured against what earlier rows
// left. After "24" and "10" are accepted, the refused "25" must leave font_size at "10".
TEST_F(SettingsCommandTest, CatalogueAcceptsExactlyItsValuesAndStoresThemAsSent) {
  struct Case {
    const char* key;
    const char* value;
    const char* refusal;  // null: accepted and stored as sent
  };
  // Values are text even for numbers, and parsing comes before the range check. "2147483648" is
  // one above the largest 32-bit int and fails as a number, while "-2147483648" just fits and
  // fails on range. "+0009" parses to 9, so its message says 9 and not the text sent.
  const Case cases[] = {
      {"theme", "light", nullptr},
      {"theme", "dark", nullptr},
      {"theme", "Dark", R"(Theme must be "dark" or "light".)"},
      {"theme", " dark", R"(Theme must be "dark" or "light".)"},
      {"font_size", "24", nullptr},
      {"font_size", "10", nullptr},
      {"font_size", "25", "Font size must be between 10 and 24, got 25."},
      {"font_size", "9.5", R"(Font size must be a number, got "9.5".)"},
      {"font_size", " 12", R"(Font size must be a number, got " 12".)"},
      {"font_size", "1e1", R"(Font size must be a number, got "1e1".)"},
      {"font_size", "", R"(Font size must be a number, got "".)"},
      {"font_size", "+", R"(Font size must be a number, got "+".)"},
      {"font_size", "2147483648", R"(Font size must be a number, got "2147483648".)"},
      {"font_size", "-2147483648", "Font size must be between 10 and 24, got -2147483648."},
      {"font_size", "+0009", "Font size must be between 10 and 24, got 9."},
      {"word_wrap", "true", nullptr},
      {"word_wrap", "TRUE", R"(Word wrap must be "true" or "false".)"},
      {"sidebar_width", "15", nullptr},
      {"sidebar_width", "31", "Sidebar width must be between 15 and 30, got 31."},
      {"sidebar_width", "x", R"(Sidebar width must be a number, got "x".)"},
      {"sidebar_open", "false", nullptr},
      {"sidebar_open", "no", R"(Sidebar open must be "true" or "false".)"},
      {"startup_behavior", "last", nullptr},
      {"startup_behavior", "restore", R"(Startup behavior must be "new" or "last".)"},
      {"default_indent_mode", "tab", nullptr},
      {"default_indent_mode", "tabs", R"(Default indent mode must be "spaces" or "tab".)"},
      {"default_indent_size", "+3", nullptr},
      {"default_indent_size", "0", "Default indent size must be between 1 and 8, got 0."},
      {"default_indent_size", "9", "Default indent size must be between 1 and 8, got 9."},
      {"default_indent_size", "3.0", R"(Default indent size must be a number, got "3.0".)"},
      {"confirm_before_delete", "false", nullptr},
      {"confirm_before_delete", "False", R"(Confirm before delete must be "true" or "false".)"},
      {"default_line_ending", "crlf", nullptr},
      {"default_line_ending", "CRLF", R"(Default line ending must be "lf" or "crlf".)"},
      {"default_encoding", "utf-16be", nullptr},
      {"default_encoding", "auto", "Unsupported character encoding: auto"},
      {"default_encoding", "UTF-8", "Unsupported character encoding: UTF-8"},
      {"automatic_update_checks", "true", nullptr},
      {"automatic_update_checks", "yes", R"(Automatic update checks must be "true" or "false".)"},
      {"Theme", "dark", "Unknown setting key: Theme"},
      {"notes_root", "/tmp", "Notes root can only be changed through the native folder picker."},
  };
  for (const Case& c : cases) {
    // Read again for every row, since an accepted row before it may have changed the same key.
    Json before = stored(c.key);
    Json result = set(c.key, c.value);
    if (c.refusal) {
      EXPECT_EQ(result, Json(c.refusal)) << c.key << " = '" << c.value << "'";
      EXPECT_EQ(stored(c.key), before) << "a refused value changed " << c.key;
    } else {
      EXPECT_EQ(result, Json("ok")) << c.key << " = '" << c.value << "'";
      // Compares with the text sent: "+3" must come back as "+3", not rewritten as "3".
      EXPECT_EQ(stored(c.key), Json(c.value));
    }
  }
}

TEST_F(SettingsCommandTest, NullDeletesExceptForTheNotesFolder) {
  // Gives the delete below a value to remove; without it a null reading would prove nothing.
  ASSERT_EQ(set("sidebar_width", "20"), Json("ok"));
  EXPECT_EQ(set("sidebar_width", nullptr), Json("ok"));
  EXPECT_EQ(stored("sidebar_width"), Json(nullptr));
  // A left-out value counts as null; deleting what is absent succeeds.
  EXPECT_EQ(call("set_app_setting", Json{{"key", "theme"}}).json, Json(nullptr));

  Json root = stored("notes_root");
  // If the fixture had left notes_root unset, the comparison after the refused delete would be
  // null against null and pass for the wrong reason.
  ASSERT_TRUE(root.is_string());
  EXPECT_EQ(set("notes_root", nullptr), Json("Notes root can only be changed through the native folder picker."));
  EXPECT_EQ(stored("notes_root"), root);
  // The key is checked for null values too, so a delete cannot name a key outside the catalogue.
  EXPECT_EQ(set("no_such_key", nullptr), Json("Unknown setting key: no_such_key"));
}

TEST_F(SettingsCommandTest, ReadingSettings) {
  // Clears the folder the fixture stored, which leaves just the two entries that get_all_settings
  // reports without this test having set them.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", std::nullopt).ok());
  EXPECT_EQ(call("get_all_settings").json, (Json{{"default_encoding", "utf-8"}, {"default_line_ending", "lf"}}));
  EXPECT_EQ(stored("font_size"), Json(nullptr));
  // Any key can be read, validated or not.
  ASSERT_TRUE(persist_app_setting(storage(), "custom", "anything").ok());
  EXPECT_EQ(stored("custom"), Json("anything"));
  // The two entries from above plus "custom". Reading the absent font_size added nothing.
  EXPECT_EQ(call("get_all_settings").json.size(), 3u);
}

TEST_F(SettingsCommandTest, LastActiveFilePathRules) {
  auto file = write_file(local_dir() / "a.txt", "a");
  struct Case {
    // A std::string and not a const char*, because one row holds a zero byte inside the path.
    std::string value;
    const char* refusal;
  };
  // The two long rows fix the limit and the order of the checks. "/" plus 32,767 letters is 32,768
  // long, passes the length check and fails only when the file system is asked. "relative" plus
  // 32,761 letters is 32,769 long and is refused for its length, although it is not absolute
  // either. The length 8 given for "/tmp/a\0b" keeps the part after the zero byte.
  const Case cases[] = {
      {file.string(), nullptr},
      {(local_dir() / "missing" / "b.txt").string(), nullptr},  // nothing there yet: kept
      {(file / "below").string(), nullptr},                     // a file on the way: nothing can exist there
      {"relative/a.txt", "Last active file path must be absolute."},
      {"C:\\notes\\a.txt", "Last active file path must be absolute."},
      {local_dir().string(), "Last active file path must identify a regular file."},
      {"/dev/null", "Last active file path must identify a regular file."},
      {std::string("/tmp/a\0b", 8), "Last active file path contains an invalid character."},
      {"/" + std::string(32'767, 'a'), "Cannot validate last active file path: File name too long"},
      {"relative" + std::string(32'761, 'a'), "Last active file path is too long."},
  };
  for (const Case& c : cases) {
    Json result = set("last_active_file", c.value);
    if (c.refusal) {
      // Cut to 60 characters so that a failing long row does not flood the output.
      EXPECT_EQ(result, Json(c.refusal)) << c.value.substr(0, 60);
    }
    else EXPECT_EQ(result, Json("ok")) << c.value.substr(0, 60);
  }
}

}  // namespace
}  // namespace tw::files
