// A fresh database and a folder of real files for the store's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/storage.h"
#include "support/temp_dir.h"

namespace tw::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage.database_path = tmp.path() / kDatabaseFileName;
    auto conn = open_connection(storage.database_path);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    ASSERT_TRUE(apply_schema(*conn).ok());
  }

  std::filesystem::path at(const std::string& relative) const { return tmp.path() / relative; }

  // Writes a file, creating its folders.
  std::filesystem::path write(const std::string& relative, const std::string& text = "x") const {
    auto path = at(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }

  void set_notes_root(const std::string& value) const {
    ASSERT_TRUE(persist_app_setting(storage, "notes_root", value).ok());
  }

  TempDir tmp;
  AppStorage storage;
};

}  // namespace tw::testing
