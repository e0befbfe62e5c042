#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::text {
namespace {

TEST(UnicodeText, TrimsWhiteSpaceButNotTheByteOrderMarkOrMalformedBytes) {
  struct Case {
    std::string input;
    std::string trimmed;
  };
  const Case cases[] = {
      {" \t\r\n a b \xC2\xA0\xE3\x80\x80", "a b"},
      {"\xEF\xBB\xBF x", "\xEF\xBB\xBF x"},
      {"x \xE2\x80", "x \xE2\x80"},      // a broken-off sequence at the end is no white space
      {"\x80 x", "\x80 x"},              // nor a stray continuation at the start
      {"x\xE2\x80\xA8", "x"},            // U+2028 LINE SEPARATOR is
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.trimmed) << testing::PrintToString(c.input);
}

TEST(UnicodeText, LowerCasingReadsMalformedBytesAsTheDecoderDoes) {
  EXPECT_EQ(to_lower("\xC3\x89T\xC3\x89 \xCE\xA3\xCE\x9F\xCE\xA3"), "\xC3\xA9t\xC3\xA9 \xCF\x83\xCE\xBF\xCF\x82");
  // One U+FFFD for the broken-off E2 82, as TextDecoder reads it.
  EXPECT_EQ(to_lower("\xC3\x89\xE2\x82" "A"), "\xC3\xA9\xEF\xBF\xBD" "a");
}

}  // namespace
}  // namespace tw::text
