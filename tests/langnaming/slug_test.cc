/*
 * Checks how a raw name is turned into a file stem. `slugify_name` cleans the text and cuts it to
 * a given cap in bytes; `finalize_file_stem` adds the suffix for the kind of name and lowers the
 * cap to make room for it. Both return `std::nullopt` when no usable character is left.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "langnaming/naming.h"
#include "langnaming/shared.h"

namespace tw::langnaming {
namespace {

// Leading digits go together with the separators after them, so `2024-01-report` keeps only
// `report`, but digits after a letter stay. A word that repeats an earlier one is dropped. A
// capital starts a new word only after a lower-case letter: `myXMLParser` splits once, and
// `v2Beta` not at all.
TEST(Slug, RawNamesBecomeLowerCaseHyphenatedStems) {
  struct Case {
    std::string name;
    std::optional<std::string> slug;
  };
  const Case cases[] = {
      {"WeatherApp", "weather-app"},
      {"Hello_World.txt", "hello-world-txt"},
      {"2024 Q3 Report", "q3-report"},
      {"2024-01-report", "report"},
      {"fooBar fooBar", "foo-bar"},
      {"Foo foo", "foo"},
      {"C++ & Go!", "c++-&-go!"},
      {"myXMLParser", "my-xmlparser"},
      {"v2Beta", "v2beta"},
      {"d\xC3\xA9j\xC3\xA0Vu", "d\xC3\xA9j\xC3\xA0-vu"},  // déjàVu: non-ASCII letters split too
      {"\xC3\x89" "COLE", "\xC3\xA9" "cole"},              // ÉCOLE
      {"\xC4\xB0z", "i\xCC\x87z"},                         // İ lower-cases to two characters
      {"a!$%&'+=^`~b", "a!$%&'+=^`~b"},
      {"a\x01" "b", "a\x01" "b"},  // controls other than tab, LF, CR and NUL are kept
      {"\tname", "name"},
      {"\xC2\xA0name", "\xC2\xA0name"},  // a leading no-break space is kept
      {"123abc", "abc"},
      {"abc123", "abc123"},
      {"123", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xC2\xA0\xE3\x80\x80", std::nullopt},  // only Unicode white space
      {"_._", std::nullopt},
      {"12-#-(34)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify_name(c.name, 60), c.slug) << c.name;
}

// In the first row the hyphen at byte 52 is the last one before the cap of 60, so the cut falls
// there. A hyphen at byte 8 comes too early and would waste most of the name, so 8 + 1 + 51 bytes
// are kept. In the third row the accented letter fills bytes 59 and 60, counted from zero, and
// would be split by the cap.
TEST(Slug, LongNamesAreCutAtAWordBoundaryAfterByteEleven) {
  struct Case {
    const char* what;
    std::string name;
    std::size_t cap;
    std::string slug;
  };
  const std::string sixty = std::string(30, 'a') + "-" + std::string(29, 'b');
  const Case cases[] = {
      {"last hyphen before the cap at 52", std::string(52, 'a') + "-" + std::string(22, 'b'), 60,
       std::string(52, 'a')},
      {"only hyphen at 8: the cap is taken as it is", std::string(8, 'a') + "-" + std::string(66, 'b'), 60,
       std::string(8, 'a') + "-" + std::string(51, 'b')},
      {"a two-byte character across the cap is left out",
       std::string(59, 'a') + "\xC3\xA9" + std::string(20, 'a'), 60, std::string(59, 'a')},
      {"exactly the cap is kept whole", sixty, 60, sixty},
      {"the e-mail cap cuts the same text", sixty, 54, std::string(30, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify_name(c.name, c.cap), c.slug) << c.what;
}

// `-email` has 6 bytes and `-prompt` 7, so their stems are cut to 54 and 53 before the suffix is
// added. A name that slugs to nothing stays `std::nullopt` and does not become a bare suffix.
TEST(Slug, SuffixedStemsNeverExceedSixtyBytes) {
  const std::string raw = std::string(40, 'a') + " " + std::string(40, 'b');
  EXPECT_EQ(finalize_file_stem(raw, NameKind::kPlain), std::string(40, 'a'));
  const std::string long_word(80, 'x');
  EXPECT_EQ(finalize_file_stem(long_word, NameKind::kPlain), std::string(60, 'x'));
  EXPECT_EQ(finalize_file_stem(long_word, NameKind::kEmail), std::string(54, 'x') + "-email");
  EXPECT_EQ(finalize_file_stem(long_word, NameKind::kPrompt), std::string(53, 'x') + "-prompt");
  EXPECT_EQ(finalize_file_stem("Weekly Sync", NameKind::kEmail), "weekly-sync-email");
  EXPECT_EQ(finalize_file_stem("1234", NameKind::kPrompt), std::nullopt);
  EXPECT_EQ(finalize_file_stem(std::nullopt, NameKind::kPlain), std::nullopt);
}

}  // namespace
}  // namespace tw::langnaming
