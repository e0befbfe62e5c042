/*
 * Checks the application context that build_context makes from the embedded page: its identity,
 * window, security and updater settings. Each fixture test gets its own context, built before the
 * test body runs, and only reads it, so the tests need no order. The version parser is checked
 * apart from the fixture, on accepted and refused texts and on how it splits one full version.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

class AppContextTest : public ::testing::Test {
 protected:
  AppContext context = build_context(embedded_page()).value();
};

TEST_F(AppContextTest, CarriesTheIdentityAndParsedVersion) {
  EXPECT_EQ(context.config.productName, "Tarnwick");
  EXPECT_EQ(context.config.version, "0.4.0");
  EXPECT_EQ(context.config.identifier, "app.tarnwick.Tarnwick");
  EXPECT_EQ(context.package.name, "Tarnwick");
  EXPECT_EQ(context.package.version.major, 0u);
  EXPECT_EQ(context.package.version.minor, 4u);
  EXPECT_EQ(context.package.version.patch, 0u);
  // The context points at the caller's page, so the page has to outlive it.
  EXPECT_EQ(context.page, &embedded_page());
  EXPECT_EQ(context.config.security.capabilities, std::vector<std::string>{"default"});
}

TEST_F(AppContextTest, TheMainWindowStartsHiddenFramelessAndDark) {
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowRecord* main = context.config.find_window("main");
  // An assertion, not an expectation: every check below dereferences the pointer.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Tarnwick");
  EXPECT_EQ(main->width, 800);
  EXPECT_EQ(main->height, 600);
  EXPECT_EQ(main->minWidth, 400);
  EXPECT_EQ(main->minHeight, 300);
  EXPECT_FALSE(main->maxWidth.has_value());
  EXPECT_TRUE(main->resizable);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->decorations);
  EXPECT_FALSE(main->create);
  EXPECT_FALSE(main->useHttpsScheme);
  EXPECT_TRUE(main->dragDropEnabled);
  ASSERT_TRUE(main->backgroundColor.has_value());
  EXPECT_EQ(main->backgroundColor->red, 0x1b);
  EXPECT_EQ(main->backgroundColor->green, 0x1e);
  EXPECT_EQ(main->backgroundColor->blue, 0x26);
  EXPECT_EQ(main->backgroundColor->alpha, 255);
}

TEST_F(AppContextTest, FindsTheWindowOnlyByItsExactLabel) {
  // Near misses in case, a trailing blank and the empty label: the lookup neither folds nor trims.
  for (std::string_view label : {"Main", "main ", "", "MAIN"}) {
    EXPECT_EQ(context.config.find_window(label), nullptr) << label;
  }
}

TEST_F(AppContextTest, UpdaterSettingsAreData) {
  const auto& updater = context.config.plugins.at("updater");
  // Asserted first because indexing element 0 of an empty constant array is undefined.
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  std::string endpoint = updater.at("endpoints")[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/tarnwick/releases/latest/download/latest.json"));
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

TEST(SemanticVersion, AcceptsOnlyWellFormedVersions) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  // The refused texts each break one rule: a missing or fourth number, a leading zero in a number
  // or in a numeric prerelease part, an empty part, a prefix, a trailing blank. The accepted
  // alpha-1 shows that a hyphen may stand inside a prerelease part.
  for (auto [text, ok] : {
           Case{"0.4.0", true},
           Case{"10.20.30", true},
           Case{"1.0.0-alpha.1", true},
           Case{"1.0.0-alpha-1+build.7", true},
           Case{"1.0.0+20240101", true},
           Case{"1.0", false},
           Case{"1.0.0.0", false},
           Case{"01.0.0", false},
           Case{"1.0.0-01", false},
           Case{"1.0.0-", false},
           Case{"1.0.0-a..b", false},
           Case{"v1.0.0", false},
           Case{"1.0.0 ", false},
           Case{"", false},
       }) {
    EXPECT_EQ(parse_semantic_version(text).ok(), ok) << text;
  }
  // The first hyphen opens the prerelease and the plus sign opens the build part; neither
  // separator is kept in the fields.
  auto v = parse_semantic_version("1.2.3-rc.1+meta").value();
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.prerelease, "rc.1");
  EXPECT_EQ(v.build, "meta");
}

}  // namespace
}  // namespace tw
