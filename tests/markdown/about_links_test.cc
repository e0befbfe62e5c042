/*
 * Sends JSON arguments to the `open_about_link` command on a headless app, then checks either the
 * URL recorded by the opener or the error returned. Each test gets its own fixture and app, so the
 * record starts empty; within a test it grows, which is why a success is checked against the last
 * entry. The URL builder is also called directly, with release addresses that the command takes
 * from a constant.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/about_links.h"
#include "platform/headless/headless.h"

namespace tw::markdown {
namespace {

const std::string kReleases(kReleasesUrl);

class OpenAboutLinkCommand : public ::testing::Test {
 protected:
  // EXPECT_TRUE does not stop the test, so an unhandled command is reported here and its answer
  // still goes to the caller's checks.
  Answer call(Json args) {
    CallResult result = call_command(*app, "open_about_link", std::move(args));
    EXPECT_TRUE(result.handled);
    return result.answer;
  }
  std::vector<std::string> opened() const { return headless_services(*app).opener.opened(); }

  std::unique_ptr<App> app = make_headless_app();
};

// A target may be a plain string or an object with one key holding null. The version matters for
// release notes only, where `v` is put in front unless a lower-case one is there: `1.4.0` and
// `v1.4.0` give the same tag, but `V1.4.0` becomes `vV1.4.0`. The longest accepted version has 128
// characters.
TEST_F(OpenAboutLinkCommand, OpensTheProjectPages) {
  struct Case {
    Json args;
    std::string url;
  };
  const Case cases[] = {
      {{{"target", "license"}, {"version", "9.9.9"}}, std::string(kRepositoryUrl) + "/blob/main/LICENSE"},
      {{{"target", "repository"}}, std::string(kRepositoryUrl)},
      {{{"target", {{"repository", nullptr}}}}, std::string(kRepositoryUrl)},
      {{{"target", "releases"}, {"version", nullptr}}, kReleases},
      {{{"target", "releaseNotes"}, {"version", "1.4.0"}}, kReleases + "/tag/v1.4.0"},
      {{{"target", "releaseNotes"}, {"version", "v1.4.0"}}, kReleases + "/tag/v1.4.0"},
      {{{"target", "releaseNotes"}, {"version", "V1.4.0"}}, kReleases + "/tag/vV1.4.0"},
      {{{"target", "releaseNotes"}, {"version", "2.0.0-beta.1+build_7"}}, kReleases + "/tag/v2.0.0-beta.1+build_7"},
      {{{"target", "releaseNotes"}, {"version", std::string(128, '1')}}, kReleases + "/tag/v" + std::string(128, '1')},
  };
  for (const Case& c : cases) {
    Answer answer = call(c.args);
    ASSERT_FALSE(answer.is_error()) << c.args.dump() << ": " << answer.json.dump();
    EXPECT_TRUE(answer.json.is_null());
    // Stops the test before `back()` is called on an empty vector, which would be undefined
    // behaviour.
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), "url:" + c.url) << c.args.dump();
  }
}

// A missing or null version is reported differently from a malformed one, and the empty string
// counts as malformed. Arguments of the wrong shape fail earlier, in the reader, even a numeric
// version for `releases`, which does not use it.
TEST_F(OpenAboutLinkCommand, RefusesBadVersionsAndTargetsWithoutOpening) {
  struct Case {
    Json args;
    std::string message;  // empty: the argument reader's error, naming the command
  };
  const Case cases[] = {
      {{{"target", "releaseNotes"}}, "A release version is required."},
      {{{"target", "releaseNotes"}, {"version", nullptr}}, "A release version is required."},
      {{{"target", "releaseNotes"}, {"version", "1.4.0/../../x"}}, "Release version is invalid."},
      {{{"target", "releaseNotes"}, {"version", "1 4"}}, "Release version is invalid."},
      {{{"target", "releaseNotes"}, {"version", ""}}, "Release version is invalid."},
      {{{"target", "releaseNotes"}, {"version", std::string(129, '1')}}, "Release version is invalid."},
      {{{"target", "homepage"}}, ""},
      {{{"target", 3}}, ""},
      {{{"target", {{"repository", nullptr}, {"license", nullptr}}}}, ""},
      {{{"target", {{"repository", 1}}}}, ""},
      {Json::object(), ""},
      {{{"target", "releases"}, {"version", 2}}, ""},
  };
  for (const Case& c : cases) {
    Answer answer = call(c.args);
    ASSERT_TRUE(answer.is_error()) << c.args.dump();
    const std::string message = answer.json.get<std::string>();
    if (c.message.empty()) {
      EXPECT_NE(message.find("open_about_link"), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
  EXPECT_TRUE(opened().empty());
  Answer unknown = call({{"target", "homepage"}});
  // The error for an unknown target names the accepted ones in backticks.
  EXPECT_NE(unknown.json.get<std::string>().find("`releaseNotes`"), std::string::npos);
}

// The tag goes into the path, before the query and fragment: `/releases?x=1#f` becomes
// `/releases/tag/v1.0?x=1#f`. A `mailto:` address parses but has no path to extend, so its error
// differs from that of text that is no URL.
TEST(AboutLinkUrl, ExtendsOnlyHierarchicalReleaseAddresses) {
  const std::optional<std::string> v = "1.0";
  EXPECT_EQ(*about_link_url(AboutLinkTarget::ReleaseNotes, v, "https://h/r/releases?x=1#f"),
            "https://h/r/releases/tag/v1.0?x=1#f");
  EXPECT_EQ(about_link_url(AboutLinkTarget::ReleaseNotes, v, "mailto:someone").error().message,
            "The configured releases URL cannot be extended.");
  EXPECT_EQ(about_link_url(AboutLinkTarget::ReleaseNotes, v, "no scheme").error().message,
            "The configured releases URL is invalid.");
}

}  // namespace
}  // namespace tw::markdown
