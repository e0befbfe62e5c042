#include "store/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tw {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage.database_path = tmp.path() / kDatabaseFileName;
    auto conn = open_connection(storage.database_path);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(apply_schema(*conn).ok());
  }
  testing::TempDir tmp;
  AppStorage storage;
};

TEST_F(StorageTest, SettingsRoundTrip) {
  EXPECT_FALSE(get_app_setting_value(storage, "theme")->has_value());
  EXPECT_TRUE(persist_app_setting(storage, "theme", std::nullopt).ok());  // deleting nothing succeeds
  ASSERT_TRUE(persist_app_setting(storage, "theme", "dark").ok());
  ASSERT_TRUE(persist_app_setting(storage, "theme", "light").ok());
  ASSERT_TRUE(persist_app_setting(storage, "font_size", "14").ok());
  EXPECT_EQ(**get_app_setting_value(storage, "theme"), "light");
  EXPECT_EQ(*load_all_app_settings(storage),
            (std::map<std::string, std::string>{{"font_size", "14"}, {"theme", "light"}}));
  ASSERT_TRUE(persist_app_setting(storage, "theme", std::nullopt).ok());
  EXPECT_FALSE(get_app_setting_value(storage, "theme")->has_value());
}

TEST_F(StorageTest, ConnectionsUseWriteAheadLogging) {
  auto conn = open_connection(storage.database_path);
  auto stmt = conn->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->column_text(0), "wal");
  auto fk = conn->prepare("PRAGMA foreign_keys");
  ASSERT_TRUE(*fk->step());
  EXPECT_EQ(*fk->column_int(0), 1);
}

// Closing the last connection leaves the log in place (no checkpoint, no syncs); what it holds is
// read back by the next connection.
TEST_F(StorageTest, ClosingTheLastConnectionKeepsTheLog) {
  ASSERT_TRUE(persist_app_setting(storage, "theme", "dark").ok());
  EXPECT_TRUE(std::filesystem::exists(storage.database_path.string() + "-wal"));
  EXPECT_EQ(**get_app_setting_value(storage, "theme"), "dark");
}

// Each operation has its own connection and none checkpoints on close, yet the log stays short: it
// would otherwise grow by every write for good, and every open would read all of it back.
TEST_F(StorageTest, TheLogStaysShortAcrossManyWrites) {
  const auto log = storage.database_path.string() + "-wal";
  const std::string value(1000, 'v');
  std::uintmax_t longest = 0;
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(persist_app_setting(storage, "key-" + std::to_string(i), value).ok());
    longest = std::max(longest, std::filesystem::file_size(log));
  }
  EXPECT_LT(longest, 128u * 4120) << "bytes: a log of 128 pages or more";
  EXPECT_EQ(load_all_app_settings(storage)->size(), 400u);
  EXPECT_EQ(**get_app_setting_value(storage, "key-0"), value);
}

TEST_F(StorageTest, FailuresCarryTheirPrefix) {
  AppStorage missing{tmp.path() / "no-such-folder" / kDatabaseFileName};
  auto r = get_app_setting_value(missing, "theme");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind("Failed to open SQLite database: ", 0), 0u) << r.error().message;

  // A database whose settings table is missing fails reading with the operation's prefix.
  AppStorage bare{tmp.path() / "bare.sqlite3"};
  auto read = get_app_setting_value(bare, "theme");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message.rfind("Failed to read app setting: ", 0), 0u) << read.error().message;
  auto all = load_all_app_settings(bare);
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().message.rfind("Failed to prepare all settings query: ", 0), 0u) << all.error().message;
  auto write = persist_app_setting(bare, "theme", "dark");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().message.rfind("Failed to write app setting: ", 0), 0u) << write.error().message;
}

}  // namespace
}  // namespace tw
